/*
 * Supplies the non-template parts of the JSON writer: the quoting and escaping used for keys and
 * string values alike, and the fixed text written for each enumeration value.
 */
#include "rmi/json_form.hpp"

namespace kestrune::rmi {

void JsonOut::string(std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  out_ += '"';
  // Unsigned matters here: as a negative signed char, a UTF-8 byte such as 0xC3 would count as
  // below 0x20 and be escaped.
  for (unsigned char c : s) {
    switch (c) {
      case '"': out_ += "\\\""; break;
      case '\\': out_ += "\\\\"; break;
      case '\b': out_ += "\\b"; break;
      case '\t': out_ += "\\t"; break;
      case '\n': out_ += "\\n"; break;
      case '\f': out_ += "\\f"; break;
      case '\r': out_ += "\\r"; break;
      default:
        if (c < 0x20) {
          out_ += "\\u00";
          out_ += hex[c >> 4];
          out_ += hex[c & 0xF];
        } else {
          out_ += static_cast<char>(c);
        }
    }
  }
  out_ += '"';
}

const char* wire_text(OnOff v) noexcept { return v == OnOff::ON ? "ON" : "OFF"; }

const char* wire_text(LcbType v) noexcept {
  switch (v) {
    case LcbType::TB: return "TB";
    case LcbType::DB: return "DB";
    case LcbType::TA: return "TA";
  }
  // A value that matches no case still gets text, so callers never receive null.
  return "TB";
}

const char* wire_text(SpeedType v) noexcept {
  switch (v) {
    case SpeedType::MMSec: return "mmSec";
    case SpeedType::InchMin: return "InchMin";
    case SpeedType::TimeSec: return "Time";
    case SpeedType::MilliSeconds: return "mSec";
  }
  return "mmSec";
}

const char* wire_text(TermType v) noexcept {
  switch (v) {
    case TermType::FINE: return "FINE";
    case TermType::CNT: return "CNT";
    case TermType::CR: return "CR";
  }
  return "FINE";
}

const char* wire_text(ApplicationType v) noexcept { return ApplicationTypeEnum::member_name(v); }
const char* wire_text(PalletizingMode v) noexcept { return PalletizingModeEnum::member_name(v); }

}  // namespace kestrune::rmi
