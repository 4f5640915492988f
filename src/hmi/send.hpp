// The send path of the HMI driver without the interpreter: the driver's
// connection state, the hand-over of one Message to the runner, the handles
// that pair a request's completion state with its decoder, the waits, the
// register read, the data-port reads and writes, and the make-or-reuse
// registry of ASG variables.  Every data-port and ASG request goes through here.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "hmi/asg.hpp"
#include "hmi/decode.hpp"
#include "hmi/errors.hpp"
#include "hmi/ports.hpp"
#include "hmi/thread.hpp"
#include "hmi/wire.hpp"
#include "platform/address.hpp"

namespace kestrune::hmi {

inline constexpr const char* kDriverTarget = "kestrune::hmi";
inline constexpr std::uint16_t kHmiPort = 60008;

// One connection: the runner and what the handshake made of it.
struct HmiConnection {
  HmiLink link;
  std::shared_ptr<const RunnerEnd> end;
  // The handshake went through; a connection without it is torn down by the next connect.
  bool ready = false;
};

// One registered ASG variable as the driver keeps it.
struct AsgSlot {
  std::shared_ptr<const AsgEntry> entry;
  bool writable = false;
  bool sliced = false;  // registered with a range
};

// The driver's state.  Changed only under the Python object's exclusive
// borrow, read under its shared borrow; `seq` alone is shared by
// concurrent requests.
struct HmiCore {
  explicit HmiCore(platform::SocketAddr controller)
      : addr(controller.with_port(kHmiPort)), id(next_core_id()) {}

  platform::SocketAddr addr;  // the controller, port 60008
  std::optional<HmiConnection> connection;
  std::atomic<std::uint8_t> seq{0};

  // The ASG registrations of the present connection, under the exclusive
  // borrow.  A new connection drops them (the controller forgot them at
  // CLRASG) and starts a new generation, so older interfaces are refused.
  const std::uint64_t id;
  std::unordered_map<std::string, AsgSlot> asg_entries;
  std::uint32_t next_asg_address = 1;  // never handed out twice in one connection
  std::uint64_t asg_generation = 0;

  void reset_asg() {
    asg_entries.clear();
    next_asg_address = 1;
    ++asg_generation;
  }

  // The byte of the next request: one atomic add, 255 followed by 0.
  std::uint8_t next_seq() noexcept { return seq.fetch_add(1, std::memory_order_relaxed); }
  std::string addr_text() const { return addr.ip_text(); }

 private:
  static std::uint64_t next_core_id() noexcept {
    static std::atomic<std::uint64_t> n{0};
    return n.fetch_add(1, std::memory_order_relaxed) + 1;
  }
};

// A request in flight: its completion state, shared with the runner, and
// the decoder with the two parameters it is called with.
template <class T>
struct HmiRequestHandle {
  StatePtr state;
  Decoder<T> decoder = nullptr;
  std::uint16_t first = 0;
  std::uint16_t second = 0;
};

// Queues the message for the runner and wakes it.  NotConnected without a
// connection or with a runner that has ended (logged at ERROR); a channel
// closed meanwhile is an Io error.  Fields are sent as the caller set them.
HmiResult<StatePtr> send_hmi_message(HmiCore& core, Message msg);

// The same on one connection, without the liveness check: a runner that has
// ended fails the request with its own last error (a closed channel too).
HmiResult<StatePtr> post_message(HmiConnection& conn, Message msg);

// The state's outcome without waiting: NotFulfilled while unset, else a
// copy of the response or of the error (an Io copy keeps only its text).
HmiResult<Message> take_response(const HmiHandleState& state);

// Blocks up to `remaining` (zero: no wait), then as take_response; Timeout
// when nothing came.  For callers without the interpreter; Python callers
// wait with py::wait_cell and then call take_response.
HmiResult<Message> wait_response_until(const HmiHandleState& state, std::chrono::nanoseconds remaining);

// The decoder's result for a state that is set, or the stored error.
template <class T>
HmiResult<T> decode_outcome(const HmiRequestHandle<T>& h) {
  const HmiOutcome* o = h.state->get();
  if (!o) return HmiError::of(HmiErrorKind::NotFulfilled);
  if (const auto* e = std::get_if<HmiError>(o)) return e->copy();
  return h.decoder(std::get<Message>(*o), h.first, h.second);
}

// Any response acknowledges a command: the decoder runs on whatever came.
template <class T>
HmiResult<T> wait_command_ack(const HmiRequestHandle<T>& h, std::chrono::nanoseconds remaining) {
  if (!h.state->is_set() && (remaining <= std::chrono::nanoseconds::zero() || !h.state->wait_for(remaining)))
    return HmiError::of(HmiErrorKind::Timeout);
  return decode_outcome(h);
}

// ReadSysMemory of `count` registers from the 1-based register `index`
// (ZeroIndex for 0); takes the sequence byte before sending, so a failed
// send still uses it.  Decodes as words with (index - 1, count).
HmiResult<HmiRequestHandle<std::vector<std::int16_t>>> request_register_read(HmiCore& core, std::uint16_t index,
                                                                             std::uint16_t count);

// ---------------------------------------------------------------- data ports

// A port read in flight: its state and the two converter parameters.  The
// caller picks the converter by the port's unit and whether count was 1.
struct PortRead {
  StatePtr state;
  std::uint16_t first = 0;
  std::uint16_t second = 0;
};

// plan_port_read's checks, then the sequence byte and the request; register
// reads of two or more words go through request_register_read.
HmiResult<PortRead> read_port(HmiCore& core, DataPortVariant v, std::uint64_t index, std::uint64_t count);

// A checked write's "Writing to port" event, its sequence byte and its
// request, handed back with the unit decoder.  A send failure is returned
// as it is, after the byte was spent.
HmiResult<HmiRequestHandle<Unit>> send_port_write(HmiCore& core, const PortWritePlan& w);

// The port writers: the plan's checks come before anything is logged or
// the sequence byte is taken; one WriteSysMemory request per call.
HmiResult<HmiRequestHandle<Unit>> write_port_bits(HmiCore& core, DataPortVariant v, std::uint64_t index,
                                                  std::span<const std::uint8_t> values);
HmiResult<HmiRequestHandle<Unit>> write_port_words(HmiCore& core, DataPortVariant v, std::uint64_t index,
                                                   std::span<const std::int16_t> values);
HmiResult<HmiRequestHandle<Unit>> write_command(HmiCore& core, std::uint64_t index,
                                                std::span<const std::string> items);

// The named writers of the ports.
#define KESTRUNE_PORT_WRITER(fn, kind, T, writer)                                                                \
  inline HmiResult<HmiRequestHandle<Unit>> fn(HmiCore& core, std::uint64_t index, std::span<const T> values) { \
    return writer(core, DataPortVariant::kind, index, values);                                                  \
  }
KESTRUNE_PORT_WRITER(write_digital_input, DigitalInput, std::uint8_t, write_port_bits)
KESTRUNE_PORT_WRITER(write_digital_output, DigitalOutput, std::uint8_t, write_port_bits)
KESTRUNE_PORT_WRITER(write_robot_input, RobotInput, std::uint8_t, write_port_bits)
KESTRUNE_PORT_WRITER(write_robot_output, RobotOutput, std::uint8_t, write_port_bits)
KESTRUNE_PORT_WRITER(write_uop_input, UopInput, std::uint8_t, write_port_bits)
KESTRUNE_PORT_WRITER(write_uop_output, UopOutput, std::uint8_t, write_port_bits)
KESTRUNE_PORT_WRITER(write_sop_input, SopInput, std::uint8_t, write_port_bits)
KESTRUNE_PORT_WRITER(write_sop_output, SopOutput, std::uint8_t, write_port_bits)
KESTRUNE_PORT_WRITER(write_weld_input, WeldInput, std::uint8_t, write_port_bits)
KESTRUNE_PORT_WRITER(write_weld_output, WeldOutput, std::uint8_t, write_port_bits)
KESTRUNE_PORT_WRITER(write_wire_stick_input, WireStickInput, std::uint8_t, write_port_bits)
KESTRUNE_PORT_WRITER(write_wire_stick_output, WireStickOutput, std::uint8_t, write_port_bits)
KESTRUNE_PORT_WRITER(write_group_input, GroupInput, std::int16_t, write_port_words)
KESTRUNE_PORT_WRITER(write_group_output, GroupOutput, std::int16_t, write_port_words)
KESTRUNE_PORT_WRITER(write_analog_input, AnalogInput, std::int16_t, write_port_words)
KESTRUNE_PORT_WRITER(write_analog_output, AnalogOutput, std::int16_t, write_port_words)
KESTRUNE_PORT_WRITER(write_register, Register, std::int16_t, write_port_words)
#undef KESTRUNE_PORT_WRITER

// ---------------------------------------------------------------- ASG registry

// Items of one registration at most.
inline constexpr std::uint64_t kMaxAsgItems = 100;

// The constants a registration kind gives its block.
struct AsgKind {
  AsgTag tag;
  std::uint16_t words;  // per item, without a range
  float multiply;
  bool writable;
};

using AsgRange = std::pair<std::uint16_t, std::uint16_t>;  // (offset, words per item)

// One registration as the driver's methods read it.
struct AsgRegistration {
  const AsgKind* kind = nullptr;
  std::string name;  // without the range suffix
  std::optional<AsgRange> range;
  std::uint64_t count = 1;
};

// Why make-or-reuse refuses a registration; the driver raises each as a ValueError.
enum class AsgRefusal : std::uint8_t { None, UnsupportedCount, OutOfRange, OtherType };

// Where a registration's block stands in the present connection's registry.
struct AsgPlacement {
  AsgRefusal refusal = AsgRefusal::None;
  const AsgSlot* reused = nullptr;        // a stored block of the same name that it may reuse
  std::shared_ptr<const AsgEntry> entry;  // else its new block, at the next free address
};

// Makes the registration's block (with the "Making ASG interface" event),
// then refuses it, finds the stored block it reuses (the same decoding and
// within it), or places it at the next free address.  Changes nothing.
AsgPlacement place_asg(const HmiCore& core, const AsgRegistration& reg);

// The block's SETASG is out: the next block goes after it, whatever the answer.
void asg_announced(HmiCore& core, const AsgEntry& entry) noexcept;

// Keeps an announced block under its name for the rest of the connection.
const AsgSlot& store_asg(HmiCore& core, std::shared_ptr<const AsgEntry> entry, bool writable, bool sliced);

}  // namespace kestrune::hmi
