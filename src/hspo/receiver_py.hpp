// HspoReceiver and HspoChannel: one controller's registration with the
// broker, and the reading ends of its three packet channels.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <memory>
#include <variant>

#include "hspo/thread.hpp"
#include "py/bind.hpp"

namespace kestrune::hspo {

// One kind's reading end as an HspoChannel holds it.
template <class P>
struct KindChannel {
  sync::BoundedReceiver<P> rx;
  std::shared_ptr<StreamState> state;
};

struct ChannelValue {
  std::variant<KindChannel<TcpPacket>, KindChannel<JointPacket>, KindChannel<VarPacket>> kind;
};

KESTRUNE_CLASS(HspoReceiverClass, ReceiverEnds)
KESTRUNE_CLASS(HspoChannelClass, ChannelValue)

}  // namespace kestrune::hspo
