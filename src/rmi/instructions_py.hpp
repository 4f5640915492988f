// The instruction packets as Python classes.
#pragma once

#include "py/bind.hpp"
#include "rmi/records/instructions.hpp"
#include "rmi/values_py.hpp"

namespace kestrune::rmi {

// Each line pairs a Python class type with the C++ record it wraps, the class type first. The
// static spec() of each type is defined by the macro in instructions_py.cpp, which derives both
// names from the instruction's: FrcCall leads to FrcCallClass and FrcCallResponseClass. The
// suffixes are thus part of the contract, and a class spelled otherwise would not match its
// definition. A new instruction needs its request and its response declared here, then mapped in
// the second list below, before the descriptors can refer to them.
KESTRUNE_CLASS(FrcWaitDINClass, FrcWaitDIN)
KESTRUNE_CLASS(FrcWaitDINResponseClass, FrcWaitDINResponse)
KESTRUNE_CLASS(FrcSetUFrameClass, FrcSetUFrame)
KESTRUNE_CLASS(FrcSetUFrameResponseClass, FrcSetUFrameResponse)
KESTRUNE_CLASS(FrcSetUToolClass, FrcSetUTool)
KESTRUNE_CLASS(FrcSetUToolResponseClass, FrcSetUToolResponse)
KESTRUNE_CLASS(FrcWaitTimeClass, FrcWaitTime)
KESTRUNE_CLASS(FrcWaitTimeResponseClass, FrcWaitTimeResponse)
KESTRUNE_CLASS(FrcSetPayLoadClass, FrcSetPayLoad)
KESTRUNE_CLASS(FrcSetPayLoadResponseClass, FrcSetPayLoadResponse)
KESTRUNE_CLASS(FrcCallClass, FrcCall)
KESTRUNE_CLASS(FrcCallResponseClass, FrcCallResponse)
KESTRUNE_CLASS(FrcLinearMotionClass, FrcLinearMotion)
KESTRUNE_CLASS(FrcLinearMotionResponseClass, FrcLinearMotionResponse)
KESTRUNE_CLASS(FrcLinearRelativeClass, FrcLinearRelative)
KESTRUNE_CLASS(FrcLinearRelativeResponseClass, FrcLinearRelativeResponse)
KESTRUNE_CLASS(FrcLinearRelativeJRepClass, FrcLinearRelativeJRep)
KESTRUNE_CLASS(FrcLinearRelativeJRepResponseClass, FrcLinearRelativeJRepResponse)
KESTRUNE_CLASS(FrcJointMotionClass, FrcJointMotion)
KESTRUNE_CLASS(FrcJointMotionResponseClass, FrcJointMotionResponse)
KESTRUNE_CLASS(FrcJointRelativeClass, FrcJointRelative)
KESTRUNE_CLASS(FrcJointRelativeResponseClass, FrcJointRelativeResponse)
KESTRUNE_CLASS(FrcCircularMotionClass, FrcCircularMotion)
KESTRUNE_CLASS(FrcCircularMotionResponseClass, FrcCircularMotionResponse)
KESTRUNE_CLASS(FrcCircularRelativeClass, FrcCircularRelative)
KESTRUNE_CLASS(FrcCircularRelativeResponseClass, FrcCircularRelativeResponse)
KESTRUNE_CLASS(FrcJointMotionJRepClass, FrcJointMotionJRep)
KESTRUNE_CLASS(FrcJointMotionJRepResponseClass, FrcJointMotionJRepResponse)
KESTRUNE_CLASS(FrcJointRelativeJRepClass, FrcJointRelativeJRep)
KESTRUNE_CLASS(FrcJointRelativeJRepResponseClass, FrcJointRelativeJRepResponse)
KESTRUNE_CLASS(FrcLinearMotionJRepClass, FrcLinearMotionJRep)
KESTRUNE_CLASS(FrcLinearMotionJRepResponseClass, FrcLinearMotionJRepResponse)

// The 32 classes in registration order, each instruction followed by its response.
std::span<const py::SpecFn> instruction_classes();

}  // namespace kestrune::rmi

namespace kestrune::py {
// The reverse direction, from record to class type, which the descriptors read through ClassOf.
// The request descriptor of FrcCall finds its own class under FrcCall and its counterpart under
// InstructionReply<FrcCall>; the response descriptor looks up the same two entries with the roles
// swapped. The FrcCallResponse entry serves those lookups because that name denotes the same reply
// type. The list stands in kestrune::py, where ClassOf lives, and after the class declarations it
// names. Each record may be mapped once only, since a second entry for the same type would be a
// redefinition.
KESTRUNE_CLASS_OF(rmi::FrcWaitDIN, rmi::FrcWaitDINClass)
KESTRUNE_CLASS_OF(rmi::FrcWaitDINResponse, rmi::FrcWaitDINResponseClass)
KESTRUNE_CLASS_OF(rmi::FrcSetUFrame, rmi::FrcSetUFrameClass)
KESTRUNE_CLASS_OF(rmi::FrcSetUFrameResponse, rmi::FrcSetUFrameResponseClass)
KESTRUNE_CLASS_OF(rmi::FrcSetUTool, rmi::FrcSetUToolClass)
KESTRUNE_CLASS_OF(rmi::FrcSetUToolResponse, rmi::FrcSetUToolResponseClass)
KESTRUNE_CLASS_OF(rmi::FrcWaitTime, rmi::FrcWaitTimeClass)
KESTRUNE_CLASS_OF(rmi::FrcWaitTimeResponse, rmi::FrcWaitTimeResponseClass)
KESTRUNE_CLASS_OF(rmi::FrcSetPayLoad, rmi::FrcSetPayLoadClass)
KESTRUNE_CLASS_OF(rmi::FrcSetPayLoadResponse, rmi::FrcSetPayLoadResponseClass)
KESTRUNE_CLASS_OF(rmi::FrcCall, rmi::FrcCallClass)
KESTRUNE_CLASS_OF(rmi::FrcCallResponse, rmi::FrcCallResponseClass)
KESTRUNE_CLASS_OF(rmi::FrcLinearMotion, rmi::FrcLinearMotionClass)
KESTRUNE_CLASS_OF(rmi::FrcLinearMotionResponse, rmi::FrcLinearMotionResponseClass)
KESTRUNE_CLASS_OF(rmi::FrcLinearRelative, rmi::FrcLinearRelativeClass)
KESTRUNE_CLASS_OF(rmi::FrcLinearRelativeResponse, rmi::FrcLinearRelativeResponseClass)
KESTRUNE_CLASS_OF(rmi::FrcLinearRelativeJRep, rmi::FrcLinearRelativeJRepClass)
KESTRUNE_CLASS_OF(rmi::FrcLinearRelativeJRepResponse, rmi::FrcLinearRelativeJRepResponseClass)
KESTRUNE_CLASS_OF(rmi::FrcJointMotion, rmi::FrcJointMotionClass)
KESTRUNE_CLASS_OF(rmi::FrcJointMotionResponse, rmi::FrcJointMotionResponseClass)
KESTRUNE_CLASS_OF(rmi::FrcJointRelative, rmi::FrcJointRelativeClass)
KESTRUNE_CLASS_OF(rmi::FrcJointRelativeResponse, rmi::FrcJointRelativeResponseClass)
KESTRUNE_CLASS_OF(rmi::FrcCircularMotion, rmi::FrcCircularMotionClass)
KESTRUNE_CLASS_OF(rmi::FrcCircularMotionResponse, rmi::FrcCircularMotionResponseClass)
KESTRUNE_CLASS_OF(rmi::FrcCircularRelative, rmi::FrcCircularRelativeClass)
KESTRUNE_CLASS_OF(rmi::FrcCircularRelativeResponse, rmi::FrcCircularRelativeResponseClass)
KESTRUNE_CLASS_OF(rmi::FrcJointMotionJRep, rmi::FrcJointMotionJRepClass)
KESTRUNE_CLASS_OF(rmi::FrcJointMotionJRepResponse, rmi::FrcJointMotionJRepResponseClass)
KESTRUNE_CLASS_OF(rmi::FrcJointRelativeJRep, rmi::FrcJointRelativeJRepClass)
KESTRUNE_CLASS_OF(rmi::FrcJointRelativeJRepResponse, rmi::FrcJointRelativeJRepResponseClass)
KESTRUNE_CLASS_OF(rmi::FrcLinearMotionJRep, rmi::FrcLinearMotionJRepClass)
KESTRUNE_CLASS_OF(rmi::FrcLinearMotionJRepResponse, rmi::FrcLinearMotionJRepResponseClass)
}  // namespace kestrune::py
