/*
 * Opens a connection's socket and I/O thread, hands requests to that thread and collects what it
 * sends back. Requests go out through the connection's post, while incoming packets wait in the
 * response channel until a drain sorts them by type into the core's queues. Both directions do
 * nothing useful until the core holds a connection.
 */
#include "stmo/send.hpp"

#include <cstddef>
#include <memory>
#include <utility>

#include "runtime/log.hpp"
#include "stmo/io_socket.hpp"

namespace kestrune::stmo {

namespace {

using log::Level;

constexpr std::size_t kMaxStatuses = 50;
constexpr std::size_t kMaxCommandPositions = 10;
constexpr std::size_t kMaxThresholdResponses = 25;
constexpr std::size_t kMaxAnswers = 50;

}  // namespace

Spawned open_and_spawn(const platform::SocketAddr& controller, const StmoThreadSettings& settings) {
  Spawned out;
  auto fd = open_controller_socket(controller);
  if (!fd) {
    out.socket_error = fd.error();
    return out;
  }
  // The socket moves into the thread object. `thread` stays empty after a socket error; otherwise
  // it holds a thread or a spawn error, so a caller has to check both members.
  out.thread.emplace(StmoIoThread::spawn(std::make_unique<UdpStmoSocket>(std::move(fd).value()), settings));
  return out;
}

void send_to_io_thread(StmoDriverCore& core, StmoRequest&& request) {
  if (!core.connection) {
    fail_request(request, HandleOutcome::NotConnected);
    return;
  }
  // post() has already ended the request's handle when it returns false, so only the log line is
  // left to do.
  if (!core.connection->io.post(std::move(request)))
    KLOG(Level::Error, kDriverTarget, "Error sending packet to thread", log::display("error", "SendError(..)"));
}

void drain_io_responses(StmoDriverCore& core) {
  if (!core.connection) return;
  StmoConnection& conn = *core.connection;
  ResponseReceiver& responses = conn.io.responses();
  StmoResponse packet;
  while (responses.try_recv(packet) == sync::RecvStatus::Ok) {
    if (auto* s = std::get_if<RobotStatus>(&packet)) {
      core.statuses.push_back(*s);
    } else if (auto* a = std::get_if<StatusAnswer>(&packet)) {
      core.answers.push_back(*a);
    } else if (auto* c = std::get_if<CommandPositionResponse>(&packet)) {
      core.command_positions.push_back(*c);
    } else if (auto* t = std::get_if<ThresholdTableResponse>(&packet)) {
      core.threshold_responses.push_back(*t);
    } else if (auto* v = std::get_if<VersionNumberResponse>(&packet)) {
      conn.protocol_version = v->version;
    }
  }
  while (core.statuses.size() > kMaxStatuses) core.statuses.pop_front();
  while (core.command_positions.size() > kMaxCommandPositions) core.command_positions.pop_front();
  while (core.threshold_responses.size() > kMaxThresholdResponses) core.threshold_responses.pop_front();
  // Unlike the other queues this one counts its losses: with 53 answers, dropped is 3, the three
  // oldest go and the counter rises by 3.
  if (core.answers.size() > kMaxAnswers) {
    const std::size_t dropped = core.answers.size() - kMaxAnswers;
    core.answers.erase(core.answers.begin(), core.answers.begin() + static_cast<std::ptrdiff_t>(dropped));
    conn.io.counters().dropped_answers.fetch_add(dropped, std::memory_order_relaxed);
  }
}

}  // namespace kestrune::stmo
