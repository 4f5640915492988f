// NoAnswerReason and StmoAnswer: what the I/O thread did with each status it
// handled, as StreamMotionDriver.pull_answers hands it out.  StmoAnswer is a
// frozen value with read-only attributes.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <span>

#include "py/bind.hpp"
#include "stmo/answers.hpp"

namespace kestrune::stmo {

KESTRUNE_ENUM_TABLE(NoAnswerReason, NoAnswerReason,
                    "Why the I/O thread sent no command carrying a status's own sequence number.", {},
                    kNoAnswerReasonNames)

KESTRUNE_FROZEN_CLASS(StmoAnswerClass, StatusAnswer)

// A new list of the sequence numbers, as ints.
PyObject* seq_list(std::span<const std::uint32_t> seqs);

}  // namespace kestrune::stmo

namespace kestrune::py {
KESTRUNE_CLASS_OF(stmo::NoAnswerReason, stmo::NoAnswerReasonEnum)
KESTRUNE_CLASS_OF(stmo::StatusAnswer, stmo::StmoAnswerClass)
}  // namespace kestrune::py
