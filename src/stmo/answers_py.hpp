// NoAnswerReason and StmoAnswer: what the I/O thread did with each status it
// handled, as StreamMotionDriver.pull_answers hands it out.  StmoAnswer is a
// frozen value with read-only attributes.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "py/bind.hpp"
#include "stmo/answers.hpp"

namespace kestrune::stmo {

KESTRUNE_ENUM_TABLE(NoAnswerReason, NoAnswerReason,
                    "Why the I/O thread sent no command carrying a status's own sequence number:\n"
                    "`Stale`, its seq repeated or went back (counted in `stale_statuses`);\n"
                    "`NotReady`, the controller was not ready for commands; `BufferFull`, withheld\n"
                    "because the driver's estimate stood at the buffer's capacity; `NothingQueued`,\n"
                    "the queue was empty and no filler went out (a control loop, command_received\n"
                    "clear, or nothing held); `Superseded`, a newer status was read with it, or it\n"
                    "came older than the one waiting; `SendFailed`, the send of its command or\n"
                    "filler failed.",
                    {}, kNoAnswerReasonNames)

KESTRUNE_FROZEN_CLASS(StmoAnswerClass, StatusAnswer)

}  // namespace kestrune::stmo

namespace kestrune::py {
KESTRUNE_CLASS_OF(stmo::NoAnswerReason, stmo::NoAnswerReasonEnum)
KESTRUNE_CLASS_OF(stmo::StatusAnswer, stmo::StmoAnswerClass)
}  // namespace kestrune::py
