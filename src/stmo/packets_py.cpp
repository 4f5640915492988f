#include "stmo/packets_py.hpp"

namespace kestrune::stmo {

int add_packet_classes(PyObject*) { return 0; }

}  // namespace kestrune::stmo
