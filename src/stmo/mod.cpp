// Submodule `stmo`.
#include "stmo/mod.hpp"

#include "py/module.hpp"
#include "stmo/answers_py.hpp"
#include "stmo/control_loop_py.hpp"
#include "stmo/driver.hpp"
#include "stmo/handle.hpp"
#include "stmo/limits_py.hpp"
#include "stmo/packets_py.hpp"
#include "stmo/stats_py.hpp"

namespace kestrune::stmo {

namespace {

// The classes that are not covered by packet_classes or limit_classes, which bring their own
// lists.
constexpr py::SpecFn kDriverClasses[] = {&StmoStatsClass::spec,       &StmoDriverClass::spec,
                                         &StmoControlLoopClass::spec, &StmoHandleClass::spec,
                                         &NoAnswerReasonEnum::spec,   &StmoAnswerClass::spec};

}  // namespace

// The classes in registration order: the one list that registers them and types them.
py::ModuleTyping typing() {
  // The three groups are joined in the order given, packets first and driver classes last. The
  // origins tell a reader of the stubs where an instance comes from; MotionCommandPacket, for one,
  // has no constructor slot, so its entry names the two factories.
  py::ModuleTyping t;
  t.add_classes({packet_classes(), limit_classes(), kDriverClasses});
  t.origins = {
      {&MotionCommandPacketClass::spec,
       "`MotionCommandPacket.from_pose` and `MotionCommandPacket.try_from_joints` make it."},
      {&StatusBitfieldClass::spec, "`RobotStatusPacket.status_bits` gives it."},
      {&RobotStatusPacketClass::spec, "`StreamMotionDriver.pull_states` and `StmoControlLoop.wait_for_status` give it."},
      {&CommandPositionResponsePacketClass::spec,
       "`StreamMotionDriver.pull_command_positions` and `StreamMotionDriver.wait_for_command_position` give it."},
      {&StmoStatsClass::spec, "`StreamMotionDriver.stats` gives it."},
      {&StmoControlLoopClass::spec, "`StreamMotionDriver.control_loop` gives it."},
      {&StmoHandleClass::spec, "`StreamMotionDriver.command_motion` gives it."},
      {&StmoAnswerClass::spec, "`StreamMotionDriver.pull_answers` gives it."},
  };
  return t;
}

// Takes the classes from typing(), so a class added there is registered and typed in one step and
// the two sets can't drift apart.
int fill(PyObject* m) { return py::add_classes(m, typing().classes); }

}  // namespace kestrune::stmo
