// Controller addresses from Python: an ipaddress object or the text of an address.
#pragma once

#include "platform/address.hpp"
#include "py/core.hpp"

namespace kestrune::py {

// The whole of the str `str` must be an IPv4 or IPv6 address (an embedded NUL
// is refused).  False without an exception when it is not one; false with one
// when the text cannot be read.
bool ip_text(PyObject* str, platform::SocketAddr& out);

// An object with a `packed` attribute gives its 4 or 16 bytes (ValueError
// "invalid packed length" otherwise); any other object its str() (ValueError
// "invalid IP address syntax" when that is no address).  No parameter note:
// the errors are raised as they are.
bool ip_address_arg(PyObject* o, platform::SocketAddr& out);
// What the stubs show for such an argument.
inline constexpr Type kIpAddressArgType = text_type("str | ipaddress.IPv4Address | ipaddress.IPv6Address");

}  // namespace kestrune::py
