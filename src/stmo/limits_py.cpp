/*
 * Binds three nested limit records to Python: a pair of 20-entry tables, a triple of such pairs,
 * and up to nine triples together with a vmax. The sections follow one pattern: a signature with
 * its parameter arrays, a builder that turns raw arguments into a C++ value or leaves an exception
 * set, then getters and methods that read the stored value through with_shared. The spec functions
 * near the end gather these static arrays into class descriptions, and limit_classes hands those
 * out in registration order. Interpolation, text forms and JSON work are called from here and done
 * elsewhere.
 */
#include "stmo/limits_py.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "py/module.hpp"

namespace kestrune::stmo {

namespace {

// CPython walks a getset array until it meets an entry with a null name, so the arrays below must
// end with this one. Without it the walk would run past the array.
constexpr PyGetSetDef kGetsetEnd{nullptr, nullptr, nullptr, nullptr, nullptr};
// The same end mark for method arrays, which CPython also reads up to the first null name.
constexpr PyMethodDef kMethodEnd{nullptr, nullptr, 0, nullptr};

using py::float_list;
using py::text_object;

// ---------------------------------------------------------------- calculate, shared by two classes

const char* const kCalcParams[] = {"tcp_speed", "payload", "vmax", "max_payload"};
// Runs parallel to kCalcParams: entry i is the type of parameter i, so the two arrays must change
// together.
constexpr const py::Type* kCalcTypes[] = {&py::kFloatType, &py::kFloatType, &py::kFloatType, &py::kFloatType};
// Four parameters, all four required, hence no default texts. The name carries no class because
// both calculate methods use this signature.
constexpr py::Signature kCalcSig{"calculate()", kCalcParams, 4, 4, nullptr, 0, kCalcTypes};

// The four arguments as doubles, converted in signature order.
bool calc_args(PyObject** a, std::array<double, 4>& out) {
  // The index ties argument, parameter name and output slot together, so out[0] is tcp_speed and
  // out[3] is max_payload. Callers pass the values on by these positions.
  for (std::size_t i = 0; i < out.size(); ++i) {
    // The first failure ends the loop. Later arguments stay unconverted and out is then only
    // partly filled, so callers return nullptr without using it.
    if (!py::arg(a[i], kCalcParams[i], out[i])) return false;
  }
  return true;
}

// ---------------------------------------------------------------- AxisMotionConstraint

const char* const kConstraintParams[] = {"no_payload", "max_payload"};
// Both parameters accept a sequence of floats of unstated length; the length rule is enforced in
// make_constraint.
constexpr const py::Type* kConstraintTypes[] = {&py::kFloatSequenceType, &py::kFloatSequenceType};
constexpr py::Signature kConstraintSig{"AxisMotionConstraint.__new__()", kConstraintParams, 2, 2, nullptr, 0,
                                       kConstraintTypes};

// Converts one table argument element by element. The note is added only after a failure, because
// it belongs to the exception that the conversion has just raised and tells which of the two
// tables was at fault.
bool table_arg(PyObject* o, const char* name, std::vector<float>& out) {
  const bool ok =
      py::extract_sequence(o, out, [](PyObject* item, float& f) { return py::Conv<float>::from_py(item, f); });
  if (!ok) py::add_note(name);
  return ok;
}

// Both tables are converted before either length is looked at.
std::optional<AxisMotionConstraint> make_constraint(PyObject** a) {
  // Vectors take whatever length the caller passes; the record's own tables have a fixed size and
  // can be filled only once the length is known to fit.
  std::vector<float> no_payload, max_payload;
  // A conversion error wins over a length error. With 19 floats in no_payload and a text among the
  // entries of max_payload, the caller hears about the text, not about the 19.
  if (!table_arg(a[0], "no_payload", no_payload) || !table_arg(a[1], "max_payload", max_payload)) return std::nullopt;
  // The copy below writes as many entries as the vector holds and has no bound of its own, so this
  // check is what keeps a table of 21 entries from running over the array.
  if (no_payload.size() != kLimitTableEntries) {
    PyErr_SetString(PyExc_ValueError, "no_payload must have exactly 20 elements");
    return std::nullopt;
  }
  // Reached only when no_payload has the right length; if both are wrong, the first table is the
  // one reported.
  if (max_payload.size() != kLimitTableEntries) {
    PyErr_SetString(PyExc_ValueError, "max_payload must have exactly 20 elements");
    return std::nullopt;
  }
  AxisMotionConstraint c;
  std::copy(no_payload.begin(), no_payload.end(), c.no_payload.begin());
  std::copy(max_payload.begin(), max_payload.end(), c.max_payload.begin());
  return c;
}

// One getter body for both tables. The member pointer is a template argument, so each
// instantiation is a plain function that fits CPython's getter type; the closure argument goes
// unused. The list is built anew at each read, so editing it in Python leaves the record as it
// was.
template <LimitTable AxisMotionConstraint::*Member>
PyObject* get_table(PyObject* self, void*) {
  // CPython calls this getter directly from C, where a C++ exception must not pass, so the body
  // runs inside guarded.
  return py::guarded<PyObject*>([&]() -> PyObject* {
    return py::with_shared<AxisMotionConstraintClass>(
        self, [](const AxisMotionConstraint& c) { return float_list(c.*Member); });
  });
}

// The arguments are converted before the record is entered, so a failed conversion returns without
// touching it.
PyObject* constraint_calculate(PyObject* self, PyObject** a) {
  std::array<double, 4> x{};
  if (!calc_args(a, x)) return nullptr;
  return py::with_shared<AxisMotionConstraintClass>(self, [&](const AxisMotionConstraint& c) {
    // The positions follow kCalcParams: speed, payload, vmax, maximum payload. All four are
    // doubles, so the compiler would accept a swapped pair without complaint.
    return PyFloat_FromDouble(calculate(c, x[0], x[1], x[2], x[3]));
  });
}

PyObject* constraint_str(PyObject* self) {
  return py::with_shared<AxisMotionConstraintClass>(
      self, [](const AxisMotionConstraint& c) { return text_object(constraint_text(c)); });
}

// No method name is given here; the one passed in is that of kCalcSig.
const PyMethodDef kConstraintMethods[] = {
    py::method<kCalcSig, &constraint_calculate>(),
    kMethodEnd,
};

// The last field is the closure that CPython hands to both functions. get_table ignores it, while
// set_read_only receives the attribute's name through it. The cast is needed because the field is
// a plain void pointer.
const PyGetSetDef kConstraintGetset[] = {
    {"no_payload", &get_table<&AxisMotionConstraint::no_payload>, &py::set_read_only, nullptr,
     const_cast<char*>("no_payload")},
    {"max_payload", &get_table<&AxisMotionConstraint::max_payload>, &py::set_read_only, nullptr,
     const_cast<char*>("max_payload")},
    kGetsetEnd,
};

constexpr const char* kCalcDoc =
    "The limit at `tcp_speed` of `vmax` and at `payload` of `max_payload`, interpolated in both tables.";
// Entry i of a table stands for (i + 1) * 5 % of vmax: index 0 is 5 %, index 9 is 50 % and index
// 19 is 100 %.
constexpr py::Member kConstraintTyping[] = {
    py::method_member("calculate", py::kFloatType, &kCalcSig, kCalcDoc),
    py::property_member("no_payload", py::kFloatListType, "The 20 limits without payload, at 5 % to 100 % of vmax."),
    py::property_member("max_payload", py::kFloatListType, "The 20 limits at the maximum payload, at 5 % to 100 % of vmax."),
};

// Construction from Python goes through py::tp_new, which is given the signature and
// make_constraint; an empty optional from the builder means that an exception is already set.
// PyType_Slot stores functions as void pointers, hence the casts.
const PyType_Slot kConstraintTypeSlots[] = {
    {Py_tp_new, reinterpret_cast<void*>(&py::tp_new<AxisMotionConstraintClass, kConstraintSig, &make_constraint>)},
    {Py_tp_str, reinterpret_cast<void*>(&py::unary_slot<&constraint_str>)},
};

// ---------------------------------------------------------------- JointMovementLimit

const char* const kLimitParams[] = {"velocity", "acceleration", "jerk"};
constexpr const py::Type* kLimitTypes[] = {&py::class_type<AxisMotionConstraintClass>,
                                           &py::class_type<AxisMotionConstraintClass>,
                                           &py::class_type<AxisMotionConstraintClass>};
constexpr py::Signature kLimitSig{"JointMovementLimit.__new__()", kLimitParams, 3, 3, nullptr, 0, kLimitTypes};

// The limit takes copies of the three constraints, so it doesn't depend on the Python objects it
// was built from. Extraction stops at the first argument that fails, and the name passed with it
// says which one that was.
std::optional<JointMovementLimit> make_limit(PyObject** a) {
  JointMovementLimit l;
  if (!extract_axis_motion_constraint(a[0], "velocity", l.velocity) ||
      !extract_axis_motion_constraint(a[1], "acceleration", l.acceleration) ||
      !extract_axis_motion_constraint(a[2], "jerk", l.jerk)) {
    return std::nullopt;
  }
  return l;
}

// Applies one set of speed and payload values to all three pairs of tables and returns the results
// as a tuple.
PyObject* limit_calculate(PyObject* self, PyObject** a) {
  std::array<double, 4> x{};
  if (!calc_args(a, x)) return nullptr;
  return py::with_shared<JointMovementLimitClass>(self, [&](const JointMovementLimit& l) -> PyObject* {
    const std::array<double, 3> r = calculate(l, x[0], x[1], x[2], x[3]);
    // The order velocity, acceleration, jerk is what callers unpack, and kThreeFloats states the
    // same shape as text.
    return Py_BuildValue("(ddd)", r[0], r[1], r[2]);
  });
}

PyObject* limit_str(PyObject* self) {
  return py::with_shared<JointMovementLimitClass>(
      self, [](const JointMovementLimit& l) { return text_object(joint_limit_text(l)); });
}

const PyMethodDef kLimitMethods[] = {
    py::method<kCalcSig, &limit_calculate>(),
    kMethodEnd,
};

// These members need no getter function of their own, unlike the tables and the joints list, which
// must be built into Python lists first.
const PyGetSetDef kLimitGetset[] = {
    py::ro<JointMovementLimitClass, &JointMovementLimit::velocity>("velocity"),
    py::ro<JointMovementLimitClass, &JointMovementLimit::acceleration>("acceleration"),
    py::ro<JointMovementLimitClass, &JointMovementLimit::jerk>("jerk"),
    kGetsetEnd,
};

// Written out by hand as text, so nothing ties it to the "(ddd)" format in limit_calculate; a
// change to one needs a change to the other.
constexpr py::Type kThreeFloats = py::text_type("tuple[float, float, float]");
constexpr py::Member kLimitTyping[] = {
    py::method_member("calculate", kThreeFloats, &kCalcSig,
                      "The velocity, acceleration and jerk limits, each as AxisMotionConstraint.calculate gives it."),
    py::property_member("velocity", py::class_type<AxisMotionConstraintClass>, "The velocity tables."),
    py::property_member("acceleration", py::class_type<AxisMotionConstraintClass>, "The acceleration tables."),
    py::property_member("jerk", py::class_type<AxisMotionConstraintClass>, "The jerk tables."),
};

const PyType_Slot kLimitTypeSlots[] = {
    {Py_tp_new, reinterpret_cast<void*>(&py::tp_new<JointMovementLimitClass, kLimitSig, &make_limit>)},
    {Py_tp_str, reinterpret_cast<void*>(&py::unary_slot<&limit_str>)},
};

// ---------------------------------------------------------------- JointMovementLimits

const char* const kLimitsParams[] = {"vmax", "joints"};
// Describes the argument as text only. The element check is made in make_limits, and the class
// name in the text must match the one in JointMovementLimitClass::spec.
constexpr py::Type kLimitsArg = py::text_type("Sequence[JointMovementLimit]");
// The hint for vmax is derived from the field's type, so it follows if that type changes.
constexpr const py::Type* kLimitsTypes[] = {&py::type_hint<decltype(JointMovementLimits::vmax)>, &kLimitsArg};
constexpr py::Signature kLimitsSig{"JointMovementLimits.__new__()", kLimitsParams, 2, 2, nullptr, 0, kLimitsTypes};

// Checks run in the order vmax, type of the elements, number of elements. Slots not reached by the
// sequence stay empty: six joints fill slots 0 to 5 and leave 6 to 8 unset.
std::optional<JointMovementLimits> make_limits(PyObject** a) {
  JointMovementLimits v;
  if (!py::arg(a[0], "vmax", v.vmax)) return std::nullopt;
  // Every element is checked, but only the first nine are kept: a long
  // sequence costs a byte per element, not a record.
  std::size_t n = 0;
  // The bytes carry no information. They give extract_sequence the output vector it asks for,
  // while the real results go into v.joints and n.
  std::vector<unsigned char> seen;
  // An element of another type fails the whole call, even one past the ninth, since the test comes
  // before the slot check.
  const bool ok = py::extract_sequence(a[1], seen, [&](PyObject* item, unsigned char&) {
    JointMovementLimit l;
    if (!py::extract_value<JointMovementLimitClass>(item, l)) return false;
    // Guards the fixed array, while n goes on counting. With ten valid elements the first nine are
    // stored and n ends at 10, which the upper check below then rejects.
    if (n < kLimitSlots) v.joints[n] = l;
    ++n;
    return true;
  });
  if (!ok) {
    py::add_note("joints");
    return std::nullopt;
  }
  // Too few joints can be told only after the walk, as n is the number of elements that passed the
  // type check.
  if (n < 6) {
    PyErr_SetString(PyExc_ValueError, "joints must have at least 6 elements");
    return std::nullopt;
  }
  if (n > kLimitSlots) {
    PyErr_SetString(PyExc_ValueError, "joints must have at most 9 elements");
    return std::nullopt;
  }
  return v;
}

// The filled slots in slot order; empty ones are skipped.
PyObject* get_joints(PyObject* self, void*) {
  return py::guarded<PyObject*>([&]() -> PyObject* {
    return py::with_shared<JointMovementLimitsClass>(self, [](const JointMovementLimits& v) -> PyObject* {
      // The Ref owns the new list, so an early return on a failed element also drops the part
      // built so far.
      py::Ref list = py::Ref::steal(PyList_New(0));
      if (!list) return nullptr;
      for (const auto& slot : v.joints) {
        if (!slot) continue;
        // PyList_Append takes its own reference and doesn't steal one, so the Ref must give up
        // ours at the end of each round or the item would leak.
        py::Ref item = py::Ref::steal(py::wrap<JointMovementLimitClass>(*slot));
        if (!item || PyList_Append(list.get(), item.get()) < 0) return nullptr;
      }
      // Hands the single owned reference to the caller; returning get() would give back a list
      // that the Ref is about to free.
      return list.release();
    });
  });
}

PyObject* limits_as_json(PyObject* self) {
  return py::with_shared<JointMovementLimitsClass>(self, [](const JointMovementLimits& v) -> PyObject* {
    std::string out;
    // The result is an error text if writing failed and empty on success, so a true value here
    // means failure and whatever is in out is dropped.
    if (auto err = write_limits_json(v, out)) {
      const std::string text = "Serialization error: " + *err;
      PyErr_SetString(PyExc_ValueError, text.c_str());
      return nullptr;
    }
    return text_object(out);
  });
}

const char* const kFromJsonParams[] = {"json_str"};
constexpr const py::Type* kFromJsonTypes[] = {&py::kStrType};
constexpr py::Signature kFromJsonSig{"JointMovementLimits.from_json()", kFromJsonParams, 1, 1, nullptr, 0,
                                     kFromJsonTypes};

// A static method, so there is no self.
PyObject* limits_from_json(PyObject** a) {
  std::string text;
  if (!py::arg(a[0], "json_str", text)) return nullptr;
  JointMovementLimits v;
  // The record is wrapped only if no error came back, so a half-read one doesn't reach Python.
  if (auto err = read_limits_json(text, v)) {
    const std::string msg = "Deserialization error: " + err->display();
    PyErr_SetString(PyExc_ValueError, msg.c_str());
    return nullptr;
  }
  // This path doesn't go through make_limits, so the joint count rules there have no part in it;
  // what is accepted is decided by read_limits_json.
  return py::wrap<JointMovementLimitsClass>(v);
}

PyObject* limits_str(PyObject* self) {
  return py::with_shared<JointMovementLimitsClass>(
      self, [](const JointMovementLimits& v) { return text_object(joint_limits_text(v)); });
}

// as_json takes no arguments and has no signature, so its name is given as text; from_json brings
// its name in kFromJsonSig.
const PyMethodDef kLimitsMethods[] = {
    py::method_noargs<&limits_as_json>("as_json"),
    py::static_method<kFromJsonSig, &limits_from_json>(),
    kMethodEnd,
};

// The joints need their own getter because the slots are optional values: the attribute shows the
// filled ones as a list.
const PyGetSetDef kLimitsGetset[] = {
    py::ro<JointMovementLimitsClass, &JointMovementLimits::vmax>("vmax"),
    {"joints", &get_joints, &py::set_read_only, nullptr, const_cast<char*>("joints")},
    kGetsetEnd,
};

constexpr py::Type kLimitList = py::list_type(py::class_type<JointMovementLimitClass>);
constexpr py::Member kLimitsTyping[] = {
    py::method_member("as_json", py::kStrType, nullptr, "The whole record as compact JSON text."),
    py::static_member("from_json", py::class_type<JointMovementLimitsClass>, &kFromJsonSig,
                      "The record that a JSON text in the form of as_json holds."),
    py::property_member("vmax", py::type_hint<decltype(JointMovementLimits::vmax)>,
                        "The TCP speed the tables' entries are fractions of."),
    py::property_member("joints", kLimitList, "The limits of the axes that have them, J1 first."),
};

const PyType_Slot kLimitsTypeSlots[] = {
    {Py_tp_new, reinterpret_cast<void*>(&py::tp_new<JointMovementLimitsClass, kLimitsSig, &make_limits>)},
    {Py_tp_str, reinterpret_cast<void*>(&py::unary_slot<&limits_str>)},
};

}  // namespace

// The designated initializers here must keep the order in which the description's fields are
// declared, so a new entry goes in its declared place and not simply at the end.
const py::ClassSpec& AxisMotionConstraintClass::spec() {
  return py::class_spec<AxisMotionConstraintClass>(
      "AxisMotionConstraint",
      {.doc = "\n"
              " * Motion constraints for a derivative (velocity, acceleration, jerk) on a single axes.\n"
              " * The 20 entries correspond to a lookup table based on the TCP speed in 20ths of vmax.\n"
              " * Index 0 is 5% of vmax, index 19 is 100% of vmax.\n"
              " * You can interpolate between entries for intermediate speeds and interpolate between\n"
              " * no_payload and max_payload for intermediate payloads.\n"
              " * All units are in degrees per second (velocity), degrees per second^2 (acceleration),\n"
              " * or degrees per second^3 (jerk).\n"
              " ",
       .signature = &kConstraintSig,
       .slots = kConstraintTypeSlots,
       .methods = kConstraintMethods,
       .getset = kConstraintGetset,
       .typing = kConstraintTyping});
}

const py::ClassSpec& JointMovementLimitClass::spec() {
  return py::class_spec<JointMovementLimitClass>("JointMovementLimit",
                                                 {.signature = &kLimitSig,
                                                  .slots = kLimitTypeSlots,
                                                  .methods = kLimitMethods,
                                                  .getset = kLimitGetset,
                                                  .typing = kLimitTyping,
                                                  .summary = "The velocity, acceleration and jerk limit tables of "
                                                             "one axis."});
}

const py::ClassSpec& JointMovementLimitsClass::spec() {
  return py::class_spec<JointMovementLimitsClass>("JointMovementLimits",
                                                  {.signature = &kLimitsSig,
                                                   .slots = kLimitsTypeSlots,
                                                   .methods = kLimitsMethods,
                                                   .getset = kLimitsGetset,
                                                   .typing = kLimitsTyping,
                                                   .summary = "The movement-limit tables of every axis, as "
                                                              "fetch_movement_limits gives them."});
}

// A class comes after the one its records contain: the constraint, then the limit made of three,
// then the set of limits. The array is static because the returned span only points at it.
std::span<const py::SpecFn> limit_classes() {
  static constexpr py::SpecFn kClasses[] = {
      &AxisMotionConstraintClass::spec,
      &JointMovementLimitClass::spec,
      &JointMovementLimitsClass::spec,
  };
  return kClasses;
}

// For C++ callers that hold a plain record. It makes a Python object, so the GIL must be held.
PyObject* joint_movement_limits_into_py(const JointMovementLimits& v) {
  return py::guarded<PyObject*>([&]() -> PyObject* { return py::wrap<JointMovementLimitsClass>(v); });
}

bool extract_axis_motion_constraint(PyObject* obj, const char* name, AxisMotionConstraint& out) {
  return py::extract<AxisMotionConstraintClass>(obj, name, out);
}

}  // namespace kestrune::stmo
