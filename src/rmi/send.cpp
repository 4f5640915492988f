/*
 * Turns one packet into a request line and posts it to the runner thread. The connection is
 * checked first, then an instruction gets its id, the packet is serialized and the gates are
 * applied, so a refused packet is never posted. The caller keeps a share of the completion state,
 * through which the answer arrives.
 */
#include "rmi/send.hpp"

#include <iterator>
#include <variant>

#include "rmi/gates.hpp"
#include "rmi/wire.hpp"
#include "runtime/log.hpp"

namespace kestrune::rmi {

namespace {

constexpr const char* kTarget = "kestrune::rmi::driver";

}  // namespace

// The pointer leads into core.connection and is valid only until that is reset or replaced. Having
// no connection at all isn't logged.
RmiConnection* check_runner_alive(DriverCore& core) {
  if (!core.connection) return nullptr;
  if (!core.connection->link.alive()) {
    if (log::enabled(log::Level::Error)) {
      KLOG(log::Level::Error, kTarget, "RMI runner thread is dead, connection lost",
           log::str("addr", core.config.address_text()));
    }
    return nullptr;
  }
  return &*core.connection;
}

std::optional<Sent> send_to_runner(DriverCore& core, SendPacket pkt, RmiError& err, std::string& nonfinite) {
  RmiConnection* conn = check_runner_alive(core);
  if (!conn) {
    err = RmiError::of(RmiErrorKind::Disconnected);
    return std::nullopt;
  }
  BlockPtr block = new_request();
  RmiRequestBlock& req = *block;
  req.name = send_packet_name(pkt);
  if (auto* ins = std::get_if<2>(&pkt)) {
    std::uint32_t prev = 0;
    const std::uint32_t id = next_sequence_id(core.sequence_counter, prev);
    // Must precede write_envelope(), which puts the id on the wire. The number is used up even if
    // a later check fails: after 6 is refused, the next instruction gets 7.
    std::visit([id](auto& x) { x.sequence_id = id; }, *ins);
    req.sequence = prev;
    req.sequence_id = id;
    req.instruction = true;
  }
  req.line.reserve(256);
  const char* keys[64];
  std::size_t nkeys = 0;
  {
    JsonOut w(req.line, false);
    w.capture_top_keys(keys, std::size(keys), &nkeys);
    if (!req.name || !write_envelope(w, pkt)) {
      err = RmiError::of(RmiErrorKind::PacketStructure, "Packet did not serialize to a JSON object");
      return std::nullopt;
    }
    // err stays untouched here, so the caller has to look at nonfinite, which reads "parent.key"
    // for a nested field.
    if (const char* k = w.nonfinite_key()) {
      nonfinite = w.nonfinite_parent() ? std::string(w.nonfinite_parent()) + "." + k : std::string(k);
      return std::nullopt;
    }
  }
  if (auto g = check_feature_gates(keys, nkeys, req.name, conn->major_version, core.config.software_options)) {
    err = RmiError::of(RmiErrorKind::FeatureGate, std::move(*g));
    return std::nullopt;
  }
  if (log::enabled(log::Level::Debug)) {
    if (auto text = pretty_text(pkt)) KLOG(log::Level::Debug, kTarget, "Sending packet to runner", log::display("packet", *text));
  }
  req.line += "\r\n";
  conn->link.arm_spin(req.state);
  // Built before the post, which moves block away and leaves its fields to the runner.
  Sent sent{req.name, state_of(block), req.sequence};
  std::error_code wake_error;
  switch (conn->link.post(RmiRequest{std::move(block)}, wake_error)) {
    case runtime::PostStatus::Ok: return sent;
    case runtime::PostStatus::Closed: err = RmiError::io_msg(IoKind::Other, "sending on a closed channel"); break;
    case runtime::PostStatus::WakeFailed: err = RmiError::os(wake_error.value()); break;
  }
  return std::nullopt;
}

}  // namespace kestrune::rmi
