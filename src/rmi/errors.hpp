// RMI errors: the kinds and their display texts with the controller's error
// texts.  No Python here; rmi/errors_py.hpp turns one into an exception.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/utf8.hpp"

namespace kestrune::rmi {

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

RmiError string_parse_error(std::string_view bytes, Utf8Fault f);

}  // namespace kestrune::rmi
