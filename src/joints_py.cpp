/*
 * Gives Python the joint format conversion, the axis templates and the nine-value joint record.
 * Arguments become C++ values first, joints.cpp does the arithmetic, and the result is wrapped in
 * a new Python object; a null pointer or an empty optional passes a failure up. convert_from works
 * in double precision on a list of free length, while JointAngles converts once, at construction
 * and in single precision, and holds FANUC degrees. The constant tables in between feed the class
 * specs, and several of them rely on matching positions.
 */
#include "joints_py.hpp"

#include <string>

#include "base/number.hpp"

namespace kestrune {

using joints::JointFormat;
using joints::JointType;

// ---------------------------------------------------------------- JointFormat.convert_from

namespace {

const char* const kConvertParams[] = {"format", "template", "joints"};
constexpr const py::Type* kConvertTypes[] = {&py::type_hint<JointFormat>, &py::type_hint<JointTemplateValue>,
                                             &py::kFloatSequenceType};

}  // namespace

// Sits outside the anonymous namespaces because the header declares it extern and its JointFormat
// typing table points at it.
constexpr py::Signature kConvertFromSig{"JointFormat.convert_from()", kConvertParams, 3, 3, nullptr, 0,
                                        kConvertTypes};

namespace {

// Converts into the format of the enum member it is called on: self is the target and the `format`
// argument the source. The returned list is as long as the one given, so with a FOUR template six
// values come back as six, the last two in their old unit.
PyObject* convert_from(PyObject* self, PyObject** a) {
  JointFormat target{};
  {
    // The borrow ends with this block, before the arguments are read; from there on the code needs
    // just the copied enum value.
    auto* r = py::region<JointFormatEnum>(self);
    py::SharedBorrow b(r->borrow());
    if (!b) return nullptr;
    target = r->value;
  }
  JointFormat source{};
  JointTemplateValue tmpl;
  if (!py::arg(a[0], "format", source) || !py::arg(a[1], "template", tmpl)) return nullptr;
  std::vector<double> values;
  if (!py::float_values(a[2], "joints", values)) return nullptr;
  // Surplus values are accepted, missing ones are not: SIX_LINEAR_TRACK has seven axes, so six
  // values raise ValueError and nine pass. convert_joints itself would quietly stop at the shorter
  // length.
  if (values.size() < tmpl.axes.size()) {
    PyErr_Format(PyExc_ValueError, "joints list must have at least %zu elements", tmpl.axes.size());
    return nullptr;
  }
  // Changes the local vector in place, so the caller's sequence keeps its values.
  joints::convert_joints(target, source, tmpl.axes, values);
  return py::float_list(values);
}

}  // namespace

const PyMethodDef kJointFormatMethods[] = {
    py::method<kConvertFromSig, &convert_from>(),
    {nullptr, nullptr, 0, nullptr},
};

// ---------------------------------------------------------------- JointTemplate

namespace {

const char* const kTemplateParams[] = {"axis"};
constexpr py::Type kAxesArg = py::text_type("Sequence[JointType]");
constexpr const py::Type* kTemplateTypes[] = {&kAxesArg};
constexpr py::Signature kTemplateSig{"JointTemplate.__new__()", kTemplateParams, 1, 1, nullptr, 0, kTemplateTypes};

// Reads the axes one by one through the JointType enum class. One item that fails to convert fails
// the whole construction, and the parameter's name is added to the error.
std::optional<JointTemplateValue> make_template(PyObject** a) {
  JointTemplateValue v;
  bool ok = py::extract_sequence(a[0], v.axes, [](PyObject* item, JointType& out) {
    return py::extract_value<JointTypeEnum>(item, out);
  });
  if (!ok) {
    py::add_note("axis");
    return std::nullopt;
  }
  return v;
}

// Writes one letter per axis, R for rotary and L for linear: FOUR_LINEAR_TRACK reads
// JointTemplate[R, R, R, R, L].
PyObject* template_str(PyObject* self) {
  return py::with_shared<JointTemplateClass>(self, [](const JointTemplateValue& v) -> PyObject* {
    std::string s = "JointTemplate[";
    for (std::size_t i = 0; i < v.axes.size(); ++i) {
      if (i) s += ", ";
      s += v.axes[i] == JointType::Rotary ? 'R' : 'L';
    }
    s += ']';
    return PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size()));
  });
}

// A view into one of the constant arrays of joints.hpp. Those have static storage, so the pointer
// stays valid for the whole run.
struct Preset {
  const JointType* axes;
  std::size_t n;
};
// kTemplateAttrs picks these rows by index, so a row inserted in the middle shifts the axes of the
// attributes after it; append instead, or renumber there.
constexpr Preset kPresets[] = {
    {joints::kSix, std::size(joints::kSix)},
    {joints::kSixLinearTrack, std::size(joints::kSixLinearTrack)},
    {joints::kFour, std::size(joints::kFour)},
    {joints::kFourLinearTrack, std::size(joints::kFourLinearTrack)},
    {joints::kFive, std::size(joints::kFive)},
    {joints::kFiveLinearTrack, std::size(joints::kFiveLinearTrack)},
};

// Makes the value of one class attribute from the Preset behind ctx. The axes are copied into the
// new instance's own vector, so the constant array is not shared with Python.
PyObject* make_preset(const void* ctx) {
  const auto* p = static_cast<const Preset*>(ctx);
  PyTypeObject* t = py::type_object_created(JointTemplateClass::spec());
  if (!t) return nullptr;
  return py::wrap_as<JointTemplateClass>(t, JointTemplateValue{{p->axes, p->axes + p->n}});
}

constexpr py::ClassAttr kTemplateAttrs[] = {
    {"SIX", &make_preset, &kPresets[0]},
    {"SIX_LINEAR_TRACK", &make_preset, &kPresets[1]},
    {"FOUR", &make_preset, &kPresets[2]},
    {"FOUR_LINEAR_TRACK", &make_preset, &kPresets[3]},
    {"FIVE", &make_preset, &kPresets[4]},
    {"FIVE_LINEAR_TRACK", &make_preset, &kPresets[5]},
};

// The presets as the stubs type them: class attributes of the class.
constexpr auto kTemplateTyping = [] {
  // Size and names both come from kTemplateAttrs at compile time, so a preset added there reaches
  // the stubs without a second list to maintain.
  std::array<py::Member, std::size(kTemplateAttrs)> t{};
  for (std::size_t i = 0; i < t.size(); ++i) {
    t[i] = py::attribute_member(kTemplateAttrs[i].name, py::class_type<JointTemplateClass>);
  }
  return t;
}();

const PyType_Slot kTemplateSlots[] = {
    {Py_tp_new, reinterpret_cast<void*>(&py::tp_new<JointTemplateClass, kTemplateSig, &make_template>)},
    {Py_tp_str, reinterpret_cast<void*>(&py::unary_slot<&template_str>)},
};

}  // namespace

const py::ClassSpec& JointTemplateClass::spec() {
  return py::class_spec<JointTemplateClass>(
      "JointTemplate",
      {.doc = "A datastructure representing the units/[``JointType``] of each joint in a robot, which can be used "
              "to convert between different formats and units.\n\n"
              "[JointTemplate] comes with a variety of pre-defined templates for common robot configurations,\n"
              "but can also be constructed from a list of [JointType]s to represent custom robot configurations.\n\n"
              "Premade templates include:\n"
              "- [JointTemplate::SIX]: A 6-axis robot with all rotary joints.\n"
              "- [JointTemplate::SIX_LINEAR_TRACK]: A 7-axis robot with 6 rotary joints and a linear track.\n"
              "- [JointTemplate::FOUR]: A 4-axis robot with all rotary joints.\n"
              "- [JointTemplate::FOUR_LINEAR_TRACK]: A 5-axis robot with 4 rotary joints and a linear track.\n"
              "- [JointTemplate::FIVE]: A 5-axis robot with all rotary joints.\n"
              "- [JointTemplate::FIVE_LINEAR_TRACK]: A 6-axis robot with 5 rotary joints and a linear track.",
       .signature = &kTemplateSig,
       .slots = kTemplateSlots,
       .attrs = kTemplateAttrs,
       .typing = kTemplateTyping});
}

// ---------------------------------------------------------------- JointAngles

void write_joint_angles_json(std::string& out, const JointAnglesValue& v, const char* indent, int level) {
  // Gathered into an array so that one index yields both the value and its key, J1 to J9.
  const float vals[9] = {v.j1, v.j2, v.j3, v.j4, v.j5, v.j6, v.j7, v.j8, v.j9};
  out += '{';
  for (int i = 0; i < 9; ++i) {
    if (i) out += ',';
    out += '\n';
    // Running up to and including `level` puts members one step deeper than the closing brace.
    // With two spaces at level 1, keys get four spaces and the brace two; the opening brace goes
    // wherever the text already stands.
    for (int l = 0; l <= level; ++l) out += indent;
    out += "\"J";
    // Character arithmetic gives a single digit, which is enough for nine joints; a tenth would
    // need real number formatting.
    out += static_cast<char>('1' + i);
    out += "\": ";
    number::write_f32_pretty(out, vals[i]);
  }
  out += '\n';
  for (int l = 0; l < level; ++l) out += indent;
  out += '}';
}

namespace {

// make_angles takes its argument names from here at 2 + i, so j1 to j9 must stay together right
// after the first two.
const char* const kAnglesParams[] = {"format", "template", "j1", "j2", "j3", "j4", "j5", "j6", "j7", "j8", "j9"};
const char* const kAnglesDefaults[] = {"0.0", "0.0", "0.0"};
constexpr const py::Type* kAnglesTypes[] = {
    &py::type_hint<JointFormat>, &py::type_hint<JointTemplateValue>, &py::kFloatType, &py::kFloatType,
    &py::kFloatType, &py::kFloatType, &py::kFloatType, &py::kFloatType, &py::kFloatType, &py::kFloatType,
    &py::kFloatType};
// Of the 11 parameters 8 are required, format, template and j1 to j6; the three default texts
// belong to j7, j8 and j9.
constexpr py::Signature kAnglesSig{"JointAngles.__new__()", kAnglesParams, 11, 8, kAnglesDefaults, 0, kAnglesTypes};

// Takes angles in any format and stores them as FANUC degrees. AbsDeg input with j2 = 10 and j3 =
// 30 is therefore held with j3 = 20, the part relative to J2.
std::optional<JointAnglesValue> make_angles(PyObject** a) {
  JointFormat format{};
  JointTemplateValue tmpl;
  if (!py::arg(a[0], "format", format) || !py::arg(a[1], "template", tmpl)) return std::nullopt;
  // Starts at zero, in agreement with the "0.0" texts that the signature shows for j7 to j9.
  joints::Array9 vals{};
  for (int i = 0; i < 9; ++i) {
    if (!py::arg_or(a[2 + i], kAnglesParams[2 + i], vals[static_cast<std::size_t>(i)])) return std::nullopt;
  }
  // Axes past the template keep their number: from AbsRad with SIX, j1 = 1.5 becomes about 85.94
  // while j7 = 1.5 stays 1.5.
  vals = joints::convert_joint_array(JointFormat::FanucDeg, format, tmpl.axes, vals);
  return JointAnglesValue::from_array(vals);
}

PyObject* angles_str(PyObject* self) {
  return py::with_shared<JointAnglesClass>(self, [](const JointAnglesValue& v) -> PyObject* {
    std::string s;
    s.reserve(128);
    write_joint_angles_json(s, v, "  ", 0);
    return PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size()));
  });
}

// Lists the values as held, in FANUC degrees, whatever format the constructor was given. Each call
// builds a new list, so changing it leaves the record alone.
PyObject* as_array(PyObject* self) {
  return py::with_shared<JointAnglesClass>(self, [](const JointAnglesValue& v) -> PyObject* {
    auto arr = v.to_array();
    // Owned by the Ref until release(), so the early return on a failed float also frees the
    // partly filled list.
    py::Ref list = py::Ref::steal(PyList_New(9));
    if (!list) return nullptr;
    for (Py_ssize_t i = 0; i < 9; ++i) {
      PyObject* f = PyFloat_FromDouble(static_cast<double>(arr[static_cast<std::size_t>(i)]));
      if (!f) return nullptr;
      // Takes over the reference to f, so it must not be released here. The macro does not free an
      // old item, which suits a new list whose slots are still empty.
      PyList_SET_ITEM(list.get(), i, f);
    }
    return list.release();
  });
}

const PyMethodDef kAnglesMethods[] = {
    py::method_noargs<&as_array>("as_array"),
    {nullptr, nullptr, 0, nullptr},
};

using A = JointAnglesValue;
// The instance remembers neither source format nor template, so nothing can convert a value
// assigned later: it has to be in FANUC degrees already, with j3 relative to j2.
const PyGetSetDef kAnglesGetset[] = {
    py::rw<JointAnglesClass, &A::j1>("j1"), py::rw<JointAnglesClass, &A::j2>("j2"),
    py::rw<JointAnglesClass, &A::j3>("j3"), py::rw<JointAnglesClass, &A::j4>("j4"),
    py::rw<JointAnglesClass, &A::j5>("j5"), py::rw<JointAnglesClass, &A::j6>("j6"),
    py::rw<JointAnglesClass, &A::j7>("j7"), py::rw<JointAnglesClass, &A::j8>("j8"),
    py::rw<JointAnglesClass, &A::j9>("j9"), {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Written by hand beside kAnglesMethods and kAnglesGetset, unlike the derived kTemplateTyping; a
// member added to one table needs its row in the other.
constexpr py::Member kAnglesTyping[] = {
    py::method_member("as_array", kJointValuesType, nullptr, "The nine values as a list, J1 first."),
    py::property_member("j1", py::kFloatType, "Axis 1, in FANUC degrees."),
    py::property_member("j2", py::kFloatType, "Axis 2, in FANUC degrees."),
    py::property_member("j3", py::kFloatType, "Axis 3, in FANUC degrees (relative to J2)."),
    py::property_member("j4", py::kFloatType, "Axis 4, in FANUC degrees."),
    py::property_member("j5", py::kFloatType, "Axis 5, in FANUC degrees."),
    py::property_member("j6", py::kFloatType, "Axis 6, in FANUC degrees."),
    py::property_member("j7", py::kFloatType, "Axis 7, in FANUC degrees."),
    py::property_member("j8", py::kFloatType, "Axis 8, in FANUC degrees."),
    py::property_member("j9", py::kFloatType, "Axis 9, in FANUC degrees."),
};

const PyType_Slot kAnglesSlots[] = {
    {Py_tp_new, reinterpret_cast<void*>(&py::tp_new<JointAnglesClass, kAnglesSig, &make_angles>)},
    {Py_tp_str, reinterpret_cast<void*>(&py::unary_slot<&angles_str>)},
};

}  // namespace

const py::ClassSpec& JointAnglesClass::spec() {
  return py::class_spec<JointAnglesClass>(
      "JointAngles", {.signature = &kAnglesSig,
                      .slots = kAnglesSlots,
                      .methods = kAnglesMethods,
                      .getset = kAnglesGetset,
                      .typing = kAnglesTyping,
                      .summary = "Nine joint values held in FANUC degrees, given in any format and template."});
}

}  // namespace kestrune
