// JointFormat, JointType, JointTemplate and JointAngles as Python classes.
#pragma once

#include <vector>

#include "joints.hpp"
#include "py/bind.hpp"

namespace kestrune {

extern const PyMethodDef kJointFormatMethods[];
// JointFormat.convert_from's signature, and its type for the stubs.
extern const py::Signature kConvertFromSig;
inline constexpr const py::Type& kJointValuesType = py::kFloatListType;
// The stubs' lines of the nine values of a FANUC pose, as the position records of every
// interface name them.
inline constexpr py::MemberDoc kPoseFieldDocs[] = {
    {"x", "Location: x."}, {"y", "Location: y."}, {"z", "Location: z."},
    {"w", "Orientation: the w angle."}, {"p", "Orientation: the p angle."}, {"r", "Orientation: the r angle."},
    {"e1", "Extended axis 1."}, {"e2", "Extended axis 2."}, {"e3", "Extended axis 3."},
};
inline constexpr py::Member kJointFormatTyping[] = {
    py::method_member("convert_from", kJointValuesType, &kConvertFromSig,
                      "The `joints` of format `format` converted into this format for the axes of `template`."),
};

KESTRUNE_ENUM(JointFormat, joints::JointFormat,
              "An enum representing the format of joint data,\n"
              "which can be used to convert between different formats and units to determine the appropriate "
              "conversions for each joint.\n\n"
              "This enum is often passed into the API's in this library to know how to return the information in "
              "the appropriate format\n"
              "however users have access to [JointFormat::convert_from] to convert between formats on their own "
              "data as well.",
              (py::EnumOptions{.has_str = true, .methods = kJointFormatMethods, .typing = kJointFormatTyping}),
              {"AbsRad", joints::JointFormat::AbsRad}, {"FanucRad", joints::JointFormat::FanucRad},
              {"AbsDeg", joints::JointFormat::AbsDeg}, {"FanucDeg", joints::JointFormat::FanucDeg})

KESTRUNE_ENUM(JointType, joints::JointType,
              "An enum represnting the unit quantity for a joint and how to handle conversions between different "
              "formats.",
              {.has_str = true}, {"Linear", joints::JointType::Linear}, {"Rotary", joints::JointType::Rotary})

struct JointTemplateValue {
  std::vector<joints::JointType> axes;
};

KESTRUNE_CLASS(JointTemplateClass, JointTemplateValue)

KESTRUNE_CLASS(JointAnglesClass, JointAnglesValue)

// The pretty JSON text of a joint record at `level` of nesting.
void write_joint_angles_json(std::string& out, const JointAnglesValue& v, const char* indent, int level);

}  // namespace kestrune

namespace kestrune::py {
KESTRUNE_CLASS_OF(joints::JointFormat, JointFormatEnum)
KESTRUNE_CLASS_OF(joints::JointType, JointTypeEnum)
KESTRUNE_CLASS_OF(JointTemplateValue, JointTemplateClass)
KESTRUNE_CLASS_OF(JointAnglesValue, JointAnglesClass)
}  // namespace kestrune::py
