// The three HSPO packet classes: read-only views of decoded datagrams,
// created only by the channels.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "hspo/wire.hpp"
#include "py/bind.hpp"

namespace kestrune::hspo {

KESTRUNE_CLASS(TcpPacketClass, TcpPacket)
KESTRUNE_CLASS(JointPacketClass, JointPacket)
KESTRUNE_CLASS(VarPacketClass, VarPacket)

// The Python class of each record.
template <class P>
struct PacketClassOf;
template <>
struct PacketClassOf<TcpPacket> {
  using type = TcpPacketClass;
};
template <>
struct PacketClassOf<JointPacket> {
  using type = JointPacketClass;
};
template <>
struct PacketClassOf<VarPacket> {
  using type = VarPacketClass;
};

// A new packet object holding a copy; nullptr with an exception on failure.
template <class P>
PyObject* packet_into_py(const P& p) {
  return py::guarded<PyObject*>([&]() -> PyObject* { return py::wrap<typename PacketClassOf<P>::type>(p); });
}

}  // namespace kestrune::hspo
