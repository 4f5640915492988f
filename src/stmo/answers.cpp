/*
 * Turns the records of answers.hpp into text: the reason's name comes from the table generated
 * beside the enumeration, and the sent list stops at sent_count, so the unused places of the array
 * never show.
 */
#include "stmo/answers.hpp"

#include "base/number.hpp"
#include "base/struct_text.hpp"

namespace kestrune::stmo {

const char* no_answer_reason_name(NoAnswerReason r) noexcept { return table::name_in(kNoAnswerReasonNames, r); }

std::string status_answer_text(const StatusAnswer& a) {
  return StructText("StmoAnswer", kParens)
      .add("seq", a.seq)
      .add("time_stamp", a.time_stamp)
      .add("sent",
           [&a](std::string& out) {
             append_list(out, a.sent_seqs(), [](std::string& o, std::uint32_t s) { number::write_u64(o, s); });
           })
      .add("filler", a.filler)
      .add("reason", a.reason ? no_answer_reason_name(*a.reason) : "None")
      .add("depth", a.depth)
      .close();
}

}  // namespace kestrune::stmo
