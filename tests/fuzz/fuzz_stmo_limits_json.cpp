// Stored movement-limit tables: any text read back, and what it reads to
// written and read again to the same text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "stmo/limits.hpp"

using namespace kestrune;

namespace {

bool all_finite(const stmo::JointMovementLimits& v) {
  for (const auto& slot : v.joints) {
    if (!slot) continue;
    for (const stmo::AxisMotionConstraint* c : {&slot->velocity, &slot->acceleration, &slot->jerk}) {
      for (const stmo::LimitTable* t : {&c->no_payload, &c->max_payload}) {
        for (float x : *t) {
          if (!std::isfinite(x)) return false;
        }
      }
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  stmo::JointMovementLimits v;
  if (auto err = stmo::read_limits_json(text, v)) {
    (void)err->display();
    return 0;
  }
  (void)stmo::joint_limits_text(v);
  std::string first;
  if (stmo::write_limits_json(v, first)) __builtin_trap();
  stmo::JointMovementLimits again;
  auto err = stmo::read_limits_json(first, again);
  // An entry beyond the single range reads as infinity, which is written as
  // null, which the reader refuses.
  if (!all_finite(v)) {
    if (!err) __builtin_trap();
    return 0;
  }
  if (err) __builtin_trap();
  std::string second;
  if (stmo::write_limits_json(again, second)) __builtin_trap();
  if (second != first) __builtin_trap();
  return 0;
}
