/*
 * Gives the enumerations the texts that write_value() puts into JSON, apart from PortType, which
 * is sent as a number. The switches have no default; the return after each one covers a value
 * outside the enumerators.
 */
#include "rmi/wire_json.hpp"

namespace kestrune::rmi {

const char* wire_text(OnOff v) noexcept { return v == OnOff::ON ? "ON" : "OFF"; }

const char* wire_text(LcbType v) noexcept {
  switch (v) {
    case LcbType::TB: return "TB";
    case LcbType::DB: return "DB";
    case LcbType::TA: return "TA";
  }
  return "TB";
}

// These texts differ from the enumerator names in spelling: TimeSec is "Time" and MilliSeconds is
// "mSec".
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

const char* wire_text(ApplicationType v) noexcept {
  switch (v) {
    case ApplicationType::Handling: return "Handling";
    case ApplicationType::Arc: return "Arc";
    case ApplicationType::Spot: return "Spot";
    case ApplicationType::Dispense: return "Dispense";
  }
  // Here an unknown value gives "?", not the text of a real enumerator as in the functions above.
  return "?";
}

const char* wire_text(PalletizingMode v) noexcept {
  switch (v) {
    case PalletizingMode::ZERODN: return "ZERODN";
    case PalletizingMode::ZEROUP: return "ZEROUP";
    case PalletizingMode::PSPIDN: return "PSPIDN";
    case PalletizingMode::PSPIUP: return "PSPIUP";
    case PalletizingMode::MSPIDN: return "MSPIDN";
    case PalletizingMode::MSPIUP: return "MSPIUP";
  }
  return "?";
}

}  // namespace kestrune::rmi
