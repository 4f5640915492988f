#include "hmi/send.hpp"

#include "runtime/log.hpp"

namespace kestrune::hmi {

namespace {

BlockPtr encode_request(Message&& msg) {
  auto b = std::make_shared<HmiRequestBlock>();
  encode_head(msg, b->head);
  if (msg.extended()) b->ext = std::move(msg.payload);
  b->seq = msg.seq();
  return b;
}

// Queues and wakes.  A closed channel gives the runner's last error when
// `runner_error`, else the closed channel's own.
HmiResult<StatePtr> post(HmiConnection& conn, Message&& msg, bool runner_error) {
  if (log::enabled(log::Level::Trace)) {
    KLOG(log::Level::Trace, kDriverTarget, "Sending message", log::display("message", debug_text(msg)));
  }
  BlockPtr block = encode_request(std::move(msg));
  conn.link.arm_spin(block->state);
  StatePtr state = state_of(block);
  std::error_code wake_error;  // a failed wake leaves the request to the runner's next turn
  if (conn.link.post(HmiRunnerRequest{std::move(block)}, wake_error) == runtime::PostStatus::Closed) {
    if (const HmiError* e = conn.end->get(); e && runner_error) return e->copy();
    return HmiError::io_text("sending on a closed channel");
  }
  KLOG(log::Level::Trace, kDriverTarget, "Sent message");
  KLOG(log::Level::Trace, kDriverTarget, "Woke waker");
  return state;
}

}  // namespace

HmiResult<StatePtr> post_message(HmiConnection& conn, Message msg) { return post(conn, std::move(msg), true); }

HmiResult<StatePtr> send_hmi_message(HmiCore& core, Message msg) {
  if (!core.connection) return HmiError::of(HmiErrorKind::NotConnected);
  HmiConnection& conn = *core.connection;
  if (!conn.link.alive()) {
    if (log::enabled(log::Level::Error)) {
      KLOG(log::Level::Error, kDriverTarget, "HMI runner thread is dead, connection lost",
           log::display("addr", core.addr_text()));
    }
    return HmiError::of(HmiErrorKind::NotConnected);
  }
  return post(conn, std::move(msg), false);
}

HmiResult<Message> take_response(const HmiHandleState& state) {
  const HmiOutcome* o = state.get();
  if (!o) return HmiError::of(HmiErrorKind::NotFulfilled);
  if (const auto* e = std::get_if<HmiError>(o)) return e->copy();
  return std::get<Message>(*o);
}

HmiResult<Message> wait_response_until(const HmiHandleState& state, std::chrono::nanoseconds remaining) {
  if (state.is_set()) return take_response(state);
  if (remaining <= std::chrono::nanoseconds::zero() || !state.wait_for(remaining))
    return HmiError::of(HmiErrorKind::Timeout);
  return take_response(state);
}

HmiResult<HmiRequestHandle<std::vector<std::int16_t>>> request_register_read(HmiCore& core, std::uint16_t index,
                                                                             std::uint16_t count) {
  if (index == 0) return HmiError::of(HmiErrorKind::ZeroIndex);
  const std::uint8_t seq = core.next_seq();
  const auto start = static_cast<std::uint16_t>(index - 1);
  auto sent = send_hmi_message(core, read_request(seq, SegmentSelector::Registers, start, count));
  if (!sent) return std::move(sent).error();
  return HmiRequestHandle<std::vector<std::int16_t>>{std::move(sent).value(), &decode_words, start, count};
}

}  // namespace kestrune::hmi
