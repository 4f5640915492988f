// StmoStats: the thirteen health counters of one connection, copied when
// StreamMotionDriver.stats was called.  A frozen value with read-only
// attributes.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "py/bind.hpp"
#include "stmo/thread_records.hpp"

namespace kestrune::stmo {

KESTRUNE_FROZEN_CLASS(StmoStatsClass, StmoCountersSnapshot)

}  // namespace kestrune::stmo

namespace kestrune::py {
KESTRUNE_CLASS_OF(stmo::StmoCountersSnapshot, stmo::StmoStatsClass)
}  // namespace kestrune::py
