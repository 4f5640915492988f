// The RMI driver: errors, software options, configuration, feature gates,
// the request record and the runner thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <netinet/in.h>

#include "runtime/completion.hpp"
#include "platform/channel.hpp"
#include "platform/poller.hpp"
#include "rmi/mod.hpp"
#include "runtime/thread_util.hpp"

namespace kestrune::rmi {

// ---------------------------------------------------------------- software options

enum class SoftwareOption : std::uint16_t { R921 = 921, R792 = 792, R640 = 640, R904 = 904, R806 = 806 };

struct SoftwareOptionsTraits {
  using Value = SoftwareOption;
  static constexpr const char* name = "SoftwareOptions";
  static constexpr const char* doc = "";
  static constexpr auto members = std::to_array<py::EnumMember<SoftwareOption>>(
      {{"R921", SoftwareOption::R921}, {"R792", SoftwareOption::R792}, {"R640", SoftwareOption::R640},
       {"R904", SoftwareOption::R904}, {"R806", SoftwareOption::R806}});
  static constexpr bool has_str = false;
  static constexpr bool equality = false;
};
using SoftwareOptionsEnum = py::SimpleEnum<SoftwareOptionsTraits>;

const char* fmt_software_option(SoftwareOption o) noexcept;

// ---------------------------------------------------------------- errors

enum class RmiErrorKind : std::uint8_t {
  Json,
  PacketStructure,
  PacketTypeMismatch,
  NotFulfilled,
  Timeout,
  FeatureGate,
  UnrecognizedPacket,
  StringParse,
  Fanuc,
  Io,
  Disconnected,
  Initialize,
  SystemFault,
};

// Errors made inside the module rather than by a system call.
enum class IoKind : std::uint8_t { Os, InvalidInput, WriteZero, Other, ShortText };

struct RmiError {
  RmiErrorKind kind = RmiErrorKind::Disconnected;
  // Json/PacketStructure/Initialize/FeatureGate: the payload text; Io: the
  // message of a module-made error; StringParse: the offending bytes.
  std::string text;
  // Fanuc: the controller code; Io (Os): errno; StringParse: first bad index.
  std::uint32_t code = 0;
  // StringParse: length of the bad sequence, 0 when cut off by the end.
  std::uint32_t len = 0;
  IoKind io = IoKind::Os;

  static RmiError of(RmiErrorKind k, std::string text = {}) {
    RmiError e;
    e.kind = k;
    e.text = std::move(text);
    return e;
  }
  static RmiError os(int err) {
    RmiError e;
    e.kind = RmiErrorKind::Io;
    e.code = static_cast<std::uint32_t>(err);
    return e;
  }
  static RmiError io_msg(IoKind k, std::string text) {
    RmiError e;
    e.kind = RmiErrorKind::Io;
    e.io = k;
    e.text = std::move(text);
    return e;
  }
  static RmiError fanuc(std::uint32_t code) {
    RmiError e;
    e.kind = RmiErrorKind::Fanuc;
    e.code = code;
    return e;
  }

  // The I/O error's own text (without "Failed to send data: ").
  std::string io_text() const;
  // The display text.
  std::string display() const;
  // What a handle hands out: an I/O error keeps only its kind.
  RmiError copy_out() const;
};

std::string fmt_fanuc_error_code(std::uint32_t code);

// Raises the error's Python exception; returns nullptr.
std::nullptr_t raise_rmi_error(const RmiError& e) noexcept;

// First invalid byte of `s` as (index, length; 0 = incomplete), or nullopt when valid.
struct Utf8Fault {
  std::size_t index;
  std::uint32_t len;
};
std::optional<Utf8Fault> check_utf8(std::string_view s) noexcept;
RmiError string_parse_error(std::string_view bytes, Utf8Fault f);

// ---------------------------------------------------------------- completion

using Completion = std::variant<ResponsePacket, RmiError>;
using RmiHandleState = CompletionCell<Completion>;
using StatePtr = std::shared_ptr<RmiHandleState>;

// ---------------------------------------------------------------- configuration

struct DriverConfig {
  sockaddr_storage address{};  // sin_port/sin6_port unused
  std::uint8_t expected_major_version = 7;
  std::vector<std::uint16_t> software_options;
  std::uint8_t buffer_cnt = 8;
  std::uint64_t timeout_secs = 2;
  std::uint32_t timeout_nanos = 0;

  std::chrono::nanoseconds timeout() const noexcept;
  std::string address_text() const;
};

struct DriverConfigClass {
  using Value = DriverConfig;
  static constexpr bool frozen = false;
  static const py::ClassSpec& spec();
};

// ---------------------------------------------------------------- feature gates

std::optional<std::string> check_feature_gates(const char* const* keys, std::size_t n, std::string_view packet_name,
                                               std::uint8_t major, const std::vector<std::uint16_t>& options);

// ---------------------------------------------------------------- requests and runner

struct RmiRequest {
  std::string line;
  const char* name = "";
  StatePtr state;
  std::uint32_t sequence = 0;     // the counter before this request advanced it
  std::uint32_t sequence_id = 0;  // the instruction's "SequenceID", 0 for others
  bool instruction = false;
  bool disconnect = false;
};

using RequestChannel = platform::Channel<RmiRequest>;

// Draws the next "SequenceID": never 0, never the same one twice in a row at wrap.
inline std::uint32_t next_sequence_id(std::atomic<std::uint32_t>& counter, std::uint32_t& previous) noexcept {
  std::uint32_t prev = counter.load(std::memory_order_relaxed);
  std::uint32_t next;
  do {
    next = prev == 0xFFFFFFFFu ? 1u : prev + 1u;
  } while (!counter.compare_exchange_weak(prev, next, std::memory_order_seq_cst, std::memory_order_relaxed));
  previous = prev;
  return next;
}

// Lets senders skip the waker while the runner is busy: the runner parks
// only after it has seen every posted request.
struct RunnerSignal {
  std::atomic<bool> parked{false};
  std::atomic<std::uint64_t> posted{0};
};

struct RmiConnection {
  RunnerThread runner;
  std::shared_ptr<RequestChannel> sender;
  std::shared_ptr<std::atomic<bool>> errored;
  std::shared_ptr<platform::Waker> waker;
  std::shared_ptr<RunnerSignal> signal;
  std::uint8_t major_version = 0;
  std::uint8_t minor_version = 0;
};

struct DriverCore {
  DriverConfig config;
  std::atomic<std::uint32_t> sequence_counter{0};
  std::optional<RmiConnection> connection;
};

struct RmiDriverValue {
  std::unique_ptr<DriverCore> core;
};

struct RmiDriverClass {
  using Value = RmiDriverValue;
  static constexpr bool frozen = false;
  static const py::ClassSpec& spec();
};

}  // namespace kestrune::rmi

namespace kestrune::py {
template <>
struct ClassOf<rmi::SoftwareOption> {
  using type = rmi::SoftwareOptionsEnum;
};
}  // namespace kestrune::py
