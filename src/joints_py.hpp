// JointFormat, JointType, JointTemplate and JointAngles as Python classes.
#pragma once

#include <vector>

#include "joints.hpp"
#include "py/convert.hpp"

namespace kestrune {

extern const PyMethodDef kJointFormatMethods[];

struct JointFormatTraits {
  using Value = joints::JointFormat;
  static constexpr const char* name = "JointFormat";
  static constexpr const char* doc =
      "An enum representing the format of joint data,\n"
      "which can be used to convert between different formats and units to determine the appropriate "
      "conversions for each joint.\n\n"
      "This enum is often passed into the API's in this library to know how to return the information in the "
      "appropriate format\n"
      "however users have access to [JointFormat::convert_from] to convert between formats on their own data as "
      "well.";
  static constexpr std::array<py::EnumMember<joints::JointFormat>, 4> members{{
      {"AbsRad", joints::JointFormat::AbsRad},
      {"FanucRad", joints::JointFormat::FanucRad},
      {"AbsDeg", joints::JointFormat::AbsDeg},
      {"FanucDeg", joints::JointFormat::FanucDeg},
  }};
  static constexpr bool has_str = true;
  static constexpr bool equality = false;
  static constexpr const PyMethodDef* methods = kJointFormatMethods;
};
using JointFormatEnum = py::SimpleEnum<JointFormatTraits>;

struct JointTypeTraits {
  using Value = joints::JointType;
  static constexpr const char* name = "JointType";
  static constexpr const char* doc =
      "An enum represnting the unit quantity for a joint and how to handle conversions between different "
      "formats.";
  static constexpr std::array<py::EnumMember<joints::JointType>, 2> members{{
      {"Linear", joints::JointType::Linear},
      {"Rotary", joints::JointType::Rotary},
  }};
  static constexpr bool has_str = true;
  static constexpr bool equality = false;
};
using JointTypeEnum = py::SimpleEnum<JointTypeTraits>;

struct JointTemplateValue {
  std::vector<joints::JointType> axes;
};

struct JointTemplateClass {
  using Value = JointTemplateValue;
  static constexpr bool frozen = false;
  static const py::ClassSpec& spec();
};

struct JointAnglesValue {
  float j1 = 0, j2 = 0, j3 = 0, j4 = 0, j5 = 0, j6 = 0, j7 = 0, j8 = 0, j9 = 0;

  joints::Array9 to_array() const { return {j1, j2, j3, j4, j5, j6, j7, j8, j9}; }
  static JointAnglesValue from_array(const joints::Array9& a) {
    return {a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]};
  }
};

struct JointAnglesClass {
  using Value = JointAnglesValue;
  static constexpr bool frozen = false;
  static const py::ClassSpec& spec();
};

// The pretty JSON text of a joint record at `level` of nesting.
void write_joint_angles_json(std::string& out, const JointAnglesValue& v, const char* indent, int level);

}  // namespace kestrune

namespace kestrune::py {
template <>
struct ClassOf<joints::JointFormat> {
  using type = JointFormatEnum;
};
template <>
struct ClassOf<joints::JointType> {
  using type = JointTypeEnum;
};
template <>
struct ClassOf<JointTemplateValue> {
  using type = JointTemplateClass;
};
template <>
struct ClassOf<JointAnglesValue> {
  using type = JointAnglesClass;
};
}  // namespace kestrune::py
