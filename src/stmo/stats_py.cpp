#include "stmo/stats_py.hpp"

#include <string>

namespace kestrune::stmo {

namespace {

using S = StmoCountersSnapshot;

template <auto Member>
constexpr PyGetSetDef counter(const char* name, const char* doc) {
  return {name, &py::get_field<StmoStatsClass, Member>, &py::set_read_only, doc, const_cast<char*>(name)};
}

const PyGetSetDef kStatsGetset[] = {
    counter<&S::send_failures>("send_failures",
                               "Sends that failed outright, including those whose retry window expired."),
    counter<&S::short_sends>("short_sends", "Sends the kernel accepted for fewer bytes than the encoded packet."),
    counter<&S::send_retries>("send_retries",
                              "Sends that entered the retry loop because the socket refused the packet\n"
                              "outright. These do not reach the controller twice \xe2\x80\x94 the first attempt\n"
                              "put nothing on the wire."),
    counter<&S::stale_statuses>("stale_statuses",
                                "Status packets ignored because answering them would have repeated a\n"
                                "sequence number the controller already consumed."),
    counter<&S::tx_errors>("tx_errors",
                           "Transmit errors read off the kernel error queue. Linux only; these are\n"
                           "the drops that `send` would otherwise have reported as success."),
    counter<&S::lost_statuses>("lost_statuses",
                               "Status packets the controller sent that never arrived, counted from\n"
                               "gaps between consecutively received sequence numbers. Genuine loss on\n"
                               "the wire."),
    counter<&S::missed_status_cycles>(
        "missed_status_cycles",
        "Controller cycles the driver did not answer one at a time. Includes\n"
        "[`lost_statuses`](Self::lost_statuses), plus cycles whose status did\n"
        "arrive but landed in the same read as a newer one \xe2\x80\x94 under host load only\n"
        "the newest is answered directly and the rest are refilled in a burst."),
    counter<&S::catchup_commands>("catchup_commands",
                                  "Motion commands sent to refill the controller's buffer after a gap."),
    counter<&S::overflow_skips>("overflow_skips",
                                "Cycles left unanswered because the controller's buffer was full and\n"
                                "another command would have overflowed it."),
    counter<&S::underruns>("underruns",
                           "Times the controller's buffer is believed to have run dry mid-motion.\n"
                           "Non-zero means the robot faulted."),
    counter<&S::statuses_during_retry>("statuses_during_retry",
                                       "Status packets received while a send was being retried. These are\n"
                                       "forwarded to consumers as they arrive and commanded once the send lands."),
    counter<&S::buffer_depth>("buffer_depth",
                              "Commands currently believed to be queued on the controller, out of\n"
                              "[`BUFFER_CAPACITY`](super::BUFFER_CAPACITY). A live gauge, not a total."),
    counter<&S::cycle_us>("cycle_us", "Measured interpolation period in microseconds. A live gauge."),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyObject* stats_str(PyObject* self) {
  return py::with_shared<StmoStatsClass>(self, [](const S& s) -> PyObject* {
    const std::string text =
        "StmoStats(send_failures: " + std::to_string(s.send_failures) +
        ", short_sends: " + std::to_string(s.short_sends) + ", send_retries: " + std::to_string(s.send_retries) +
        ", stale_statuses: " + std::to_string(s.stale_statuses) + ", tx_errors: " + std::to_string(s.tx_errors) +
        ", lost_statuses: " + std::to_string(s.lost_statuses) +
        ", missed_status_cycles: " + std::to_string(s.missed_status_cycles) +
        ", catchup_commands: " + std::to_string(s.catchup_commands) +
        ", overflow_skips: " + std::to_string(s.overflow_skips) + ", underruns: " + std::to_string(s.underruns) +
        ", statuses_during_retry: " + std::to_string(s.statuses_during_retry) +
        ", buffer_depth: " + std::to_string(s.buffer_depth) + ", cycle_us: " + std::to_string(s.cycle_us) + ")";
    return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
  });
}

const PyType_Slot kStatsSlots[] = {
    {Py_tp_str, reinterpret_cast<void*>(&py::unary_slot<&stats_str>)},
};

}  // namespace

const py::ClassSpec& StmoStatsClass::spec() {
  return py::class_spec<StmoStatsClass>(
      "StmoStats", {.doc = "I/O health counters for one Stream Motion connection, cumulative since\n"
                           "[`connect`](super::StreamMotionDriver::connect).",
                    .slots = kStatsSlots,
                    .getset = kStatsGetset});
}

}  // namespace kestrune::stmo
