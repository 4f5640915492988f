/*
 * Sends requests to the runner and returns handles to their outcomes. A request is checked or
 * planned first, then takes a sequence number, is encoded into a shared block and queued by post;
 * the block's state is what wait_response_until and take_response read later. ASG registrations
 * use three steps around the shared core: place_asg picks an address without changing the core,
 * asg_announced moves the next free address, and store_asg keeps the entry for reuse.
 */
#include "hmi/send.hpp"

#include "runtime/log.hpp"

namespace kestrune::hmi {

namespace {

BlockPtr encode_request(Message&& msg) {
  auto b = std::make_shared<HmiRequestBlock>();
  // Runs while the message is still whole, before the payload is moved out. seq() reads the
  // header, which that move leaves alone.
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
  // Armed before the post, because once queued the request is in the runner's hands and may
  // complete at once.
  conn.link.arm_spin(block->state);
  // Taken before `block` is moved into the queue; it is the caller's way to the outcome.
  StatePtr state = state_of(block);
  std::error_code wake_error;  // a failed wake leaves the request to the runner's next turn
  if (conn.link.post(HmiRunnerRequest{std::move(block)}, wake_error) == runtime::PostStatus::Closed) {
    // When the runner left no error, the general text below is returned even if `runner_error` is
    // set.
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
  // The runner can still end between this check and the post; the Closed branch of post then gives
  // the error.
  if (!conn.link.alive()) {
    if (log::enabled(log::Level::Error)) {
      KLOG(log::Level::Error, kDriverTarget, "HMI runner thread is dead, connection lost",
           log::display("addr", core.addr_text()));
    }
    return HmiError::of(HmiErrorKind::NotConnected);
  }
  return post(conn, std::move(msg), false);
}

// Neither waits nor uses up the outcome: the error or message is copied out, so a second call
// gives the same answer.
HmiResult<Message> take_response(const HmiHandleState& state) {
  const HmiOutcome* o = state.get();
  if (!o) return HmiError::of(HmiErrorKind::NotFulfilled);
  if (const auto* e = std::get_if<HmiError>(o)) return e->copy();
  return std::get<Message>(*o);
}

HmiResult<Message> wait_response_until(const HmiHandleState& state, std::chrono::nanoseconds remaining) {
  // Tested before the time, so a response that is already there is returned even when `remaining`
  // is zero or negative. Without one, such a value times out at once.
  if (state.is_set()) return take_response(state);
  if (remaining <= std::chrono::nanoseconds::zero() || !state.wait_for(remaining))
    return HmiError::of(HmiErrorKind::Timeout);
  return take_response(state);
}

HmiResult<HmiRequestHandle<std::vector<std::int16_t>>> request_register_read(HmiCore& core, std::uint16_t index,
                                                                             std::uint16_t count) {
  // Refused before next_seq, so a bad index uses up no sequence number. Callers count registers
  // from 1 and the request from 0: index 1 becomes start 0, and index 0 would wrap to 65535.
  if (index == 0) return HmiError::of(HmiErrorKind::ZeroIndex);
  const std::uint8_t seq = core.next_seq();
  const auto start = static_cast<std::uint16_t>(index - 1);
  auto sent = send_hmi_message(core, read_request(seq, SegmentSelector::Registers, start, count));
  if (!sent) return std::move(sent).error();
  return HmiRequestHandle<std::vector<std::int16_t>>{std::move(sent).value(), &decode_words, start, count};
}

HmiResult<PortRead> read_port(HmiCore& core, DataPortVariant v, std::uint64_t index, std::uint64_t count) {
  auto plan = plan_port_read(v, index, count);
  if (!plan) return std::move(plan).error();
  const PortReadPlan& r = plan.value();
  // request_register_read subtracts 1 itself, so r.index must still count from 1 here.
  if (r.registers) {
    auto h = request_register_read(core, r.index, r.count);
    if (!h) return std::move(h).error();
    return PortRead{std::move(h).value().state, r.first, r.second};
  }
  const std::uint8_t seq = core.next_seq();
  auto sent = send_hmi_message(core, r.message(seq));
  if (!sent) return std::move(sent).error();
  return PortRead{std::move(sent).value(), r.first, r.second};
}

// The common end of the write functions. A failed plan does not get this far, but a failed send
// has already taken its sequence number.
HmiResult<HmiRequestHandle<Unit>> send_port_write(HmiCore& core, const PortWritePlan& w) {
  if (log::enabled(log::Level::Trace)) {
    KLOG(log::Level::Trace, kDriverTarget, "Writing to port", log::display("port", data_port_variant_name(w.variant)),
         log::unum("index", w.index), log::display("values", w.values_text()));
  }
  const std::uint8_t seq = core.next_seq();
  auto sent = send_hmi_message(core, w.message(seq));
  if (!sent) return std::move(sent).error();
  return HmiRequestHandle<Unit>{std::move(sent).value(), &drop_unit_response, 0, 0};
}

HmiResult<HmiRequestHandle<Unit>> write_port_bits(HmiCore& core, DataPortVariant v, std::uint64_t index,
                                                  std::span<const std::uint8_t> values) {
  auto plan = plan_bit_write(v, index, values);
  if (!plan) return std::move(plan).error();
  return send_port_write(core, plan.value());
}

HmiResult<HmiRequestHandle<Unit>> write_port_words(HmiCore& core, DataPortVariant v, std::uint64_t index,
                                                   std::span<const std::int16_t> values) {
  auto plan = plan_word_write(v, index, values);
  if (!plan) return std::move(plan).error();
  return send_port_write(core, plan.value());
}

HmiResult<HmiRequestHandle<Unit>> write_command(HmiCore& core, std::uint64_t index,
                                                std::span<const std::string> items) {
  auto plan = plan_command_write(index, items);
  if (!plan) return std::move(plan).error();
  return send_port_write(core, plan.value());
}

// Gives a refusal, a stored slot or a new entry. As `core` is not changed, two calls for new names
// with no asg_announced between them can offer the same address.
AsgPlacement place_asg(const HmiCore& core, const AsgRegistration& reg) {
  const auto refused = [](AsgRefusal r) {
    AsgPlacement p;
    p.refusal = r;
    return p;
  };
  const AsgKind& k = *reg.kind;
  AsgEntry e;
  e.var_name = reg.name;
  if (reg.range) {
    // Appended in turn: "@" + std::string trips a GCC 12 -Wrestrict false positive.
    e.var_name += '@';
    e.var_name += std::to_string(reg.range->first);
    e.var_name += '.';
    e.var_name += std::to_string(reg.range->second);
    e.offset = reg.range->first;
    e.words_per_item = reg.range->second;
  } else {
    e.words_per_item = k.words;
  }
  // The size of one item, for the log line; the total replaces it once the count has been checked.
  e.size = e.words_per_item;
  e.multiply = k.multiply;
  e.tag = k.tag;
  KLOG(log::Level::Trace, kAsgPyTarget, "Making ASG interface", log::display("entry", fmt_asg_entry(e)));
  if (reg.count < 1 || reg.count > kMaxAsgItems) return refused(AsgRefusal::UnsupportedCount);
  // Computed in 64 bits so that the limit test sees the full product. With 3 words per item and a
  // count of 4 it is 12.
  const std::uint64_t size = static_cast<std::uint64_t>(e.words_per_item) * reg.count;
  if (size > 0xFFFF) return refused(AsgRefusal::OutOfRange);
  e.size = static_cast<std::uint16_t>(size);

  if (auto it = core.asg_entries.find(e.var_name); it != core.asg_entries.end()) {
    const AsgEntry& stored = *it->second.entry;
    // A reuse must decode as the stored block does and stay inside it.
    if (stored.tag != e.tag || stored.offset != e.offset || stored.words_per_item != e.words_per_item ||
        e.size > stored.size)
      return refused(AsgRefusal::OtherType);
    AsgPlacement reuse;
    // Points into core.asg_entries, so it must not be used after that slot is removed.
    reuse.reused = &it->second;
    return reuse;
  }

  const std::uint64_t address = core.next_asg_address;
  // A block may end on the last address: 0xFFF0 + 16 is 0x10000 and passes. The next free address
  // is then 0x10000, which the first test refuses before the 16-bit cast could turn it into 0.
  if (address > 0xFFFF || address + size > 0x10000) return refused(AsgRefusal::OutOfRange);
  e.address = static_cast<std::uint16_t>(address);
  AsgPlacement placed;
  placed.entry = std::make_shared<const AsgEntry>(std::move(e));
  return placed;
}

void asg_announced(HmiCore& core, const AsgEntry& entry) noexcept {
  // Set from the entry rather than added to, so repeating the call for one entry changes nothing.
  // The sum needs 32 bits, as it can reach 0x10000.
  core.next_asg_address = static_cast<std::uint32_t>(entry.address) + entry.size;
}

const AsgSlot& store_asg(HmiCore& core, std::shared_ptr<const AsgEntry> entry, bool writable, bool sliced) {
  // Copied first, because `entry` is moved from in the call below. If the name is already present,
  // emplace keeps the old slot and that one is returned.
  std::string name = entry->var_name;
  auto [it, inserted] = core.asg_entries.emplace(std::move(name), AsgSlot{std::move(entry), writable, sliced});
  return it->second;
}

}  // namespace kestrune::hmi
