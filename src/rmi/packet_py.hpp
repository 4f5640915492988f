// Packet classes from their records' tables: properties, constructor, __str__
// and the packet protocol (into_*_packet, from_*_packet, counterpart_typeinfo).
#pragma once

#include <string>
#include <string_view>
#include <vector>
#include <variant>

#include "py/fields.hpp"
#include "rmi/mod.hpp"
#include "rmi/records/fields.hpp"

namespace kestrune::rmi {

// Where a record lives: envelope variant EnvIndex, then the family variant of type Rec.
template <class Env, std::size_t EnvIndex>
struct Route {
  using Envelope = Env;
  using Family = std::variant_alternative_t<EnvIndex, Env>;
  // Rec must occur exactly once in Family, or the in_place_type construction does not compile.
  // Taking r by value lets a caller pass a const record and keep it.
  template <class Rec>
  static Env wrap(Rec r) {
    // Built from the inside out: the record picks its alternative by type, the family its slot by
    // index. With CommandRoute, an FrcAbort becomes the FrcAbort alternative of the family, which
    // becomes alternative 1 of SendPacket.
    return Env(std::in_place_index<EnvIndex>, Family(std::in_place_type<Rec>, std::move(r)));
  }
  // The result points into e, so it must not outlive the envelope. Null means that e holds another
  // family or another record of this family.
  template <class Rec>
  static const Rec* find(const Env& e) {
    // std::get throws on the wrong alternative, so the family is checked first; std::get_if then
    // answers a wrong record with null.
    if (e.index() != EnvIndex) return nullptr;
    return std::get_if<Rec>(&std::get<EnvIndex>(e));
  }
};

using CommunicationRoute = Route<SendPacket, 0>;
using CommandRoute = Route<SendPacket, 1>;
using InstructionRoute = Route<SendPacket, 2>;
using CommunicationResponseRoute = Route<ResponsePacket, 0>;
using CommandResponseRoute = Route<ResponsePacket, 1>;
using InstructionResponseRoute = Route<ResponsePacket, 2>;

// The std::nullptr_t result converts to PyObject*, so from_packet can raise and return CPython's
// error value in one statement.
std::nullptr_t raise_mismatch();

// The stubs' lines of the fields whose wire key means the same in every
// packet: for requests, then for responses (nullptr: the key's own line).
struct KeyDoc {
  const char* key;
  const char* request;
  const char* response;
};
// A key that is not listed leaves its field's text alone. A listed key replaces the text even with
// nullptr, so "ErrorID" in a request ends up with a null doc.
inline constexpr KeyDoc kKeyDocs[] = {
    {"ErrorID", nullptr, "The controller's error code for the request; 0 when it succeeded."},
    {"SequenceID", nullptr, "The \"SequenceID\" of the instruction this answers."},
    {"Group", "The motion group; None leaves the key out.",
     "The motion group of the answer; None where the controller sent none."},
    {"TimeTag", nullptr, "The controller's time tag of the reading."},
};

// Works on a copy of the array, so the shared member table stays as it is and the edited copy can
// be computed at compile time for kTyping.
template <std::size_t N>
constexpr std::array<py::Member, N> with_key_docs(std::array<py::Member, N> fields, bool request) {
  for (py::Member& m : fields) {
    for (const KeyDoc& d : kKeyDocs) {
      // keyed is tested before key is read. The string_view makes this a comparison of characters;
      // two plain pointers would compare addresses.
      if (m.keyed && std::string_view(m.key) == d.key) m.doc = request ? d.request : d.response;
    }
  }
  return fields;
}

// A response without a constructor or methods of its own.
template <class C, class Other, class RouteT, Lit Name>
struct PlainResponseDesc {
  using Cls = C;
  using Value = typename C::Value;
  static constexpr const char* name = Name.s;
  static constexpr const char* doc = "";
  using route = RouteT;
  using Counterpart = Other;
};

// A request without methods of its own, constructed from `ParamsT`; without
// parameters, the tag alone.
template <class C, class Other, class RouteT, Lit Name, class ParamsT = Params<>>
struct PlainRequestDesc : PlainResponseDesc<C, Other, RouteT, Name> {
  using params = ParamsT;
};

// D: Cls (binding), Value (record; its RecordFields give the properties), name,
// doc; optionally params (a constructor), route + Counterpart (the packet
// protocol), construct(PyObject**) for an irregular constructor.
template <class D>
struct Packet {
  using Cls = typename D::Cls;
  using Value = typename D::Value;
  // A descriptor without a route gets no protocol methods and has to supply envelope(v), which
  // str() uses instead.
  static constexpr bool has_route = requires { typename D::route; };

  static constexpr bool is_send() {
    if constexpr (has_route) {
      return std::is_same_v<typename D::route::Envelope, SendPacket>;
    } else {
      // Without a route the packet counts as a response, so with_key_docs gives its fields the
      // response texts.
      return false;
    }
  }

  // ---- constructor
  static std::optional<Value> make(PyObject** a) {
    // construct takes precedence over filling from params. Such a descriptor still needs params,
    // because spec() installs tp_new only where they exist and the signature is built from them.
    if constexpr (requires { D::construct(a); }) {
      return D::construct(a);
    } else {
      // Value-initialised, so a field that no parameter names keeps its member initialiser.
      Value v{};
      if (!py::ParamList<Value, typename D::params>::fill(a, v)) return std::nullopt;
      return v;
    }
  }
  // The zero-filled tail ends the string. ".__new__()" takes 10 of the 64 characters and the
  // terminator one, leaving 53 for the name; "FrcWritePositionRegister" has 24 and gives 34.
  static constexpr std::array<char, 64> new_display = [] {
    std::array<char, 64> d{};
    std::size_t k = 0;
    for (const char* p = D::name; *p; ++p) d[k++] = *p;
    for (const char* p = ".__new__()"; *p; ++p) d[k++] = *p;
    return d;
  }();
  static constexpr py::Signature new_sig() {
    if constexpr (requires { typename D::params; }) {
      using PL = py::ParamList<Value, typename D::params>;
      return {new_display.data(), PL::names.data(), PL::count, PL::required, PL::defaults, 0, PL::types.data()};
    } else {
      // spec() names kNewSig whether or not there is a constructor, so this branch has to yield a
      // valid signature too.
      return {new_display.data(), nullptr, 0, 0};
    }
  }
  static constexpr py::Signature kNewSig = new_sig();
  static PyObject* tp_new(PyTypeObject* sub, PyObject* args, PyObject* kwargs) {
    return py::guarded<PyObject*>([&]() -> PyObject* {
      py::ArgSlots<kNewSig> a;
      if (!py::parse_args(kNewSig, args, kwargs, a)) return nullptr;
      std::optional<Value> v = make(a);
      if (!v) return nullptr;
      // sub is the type being instantiated, which may be a Python subclass of Cls; passing it on
      // keeps the new object of that type.
      return py::wrap_as<Cls>(sub, std::move(*v));
    });
  }

  // ---- packet protocol
  static PyObject* into_packet(PyObject* self) {
    return py::with_shared<Cls>(self, [](const Value& v) -> PyObject* {
      return py::Conv<typename D::route::Envelope>::to_py(D::route::wrap(v));
    });
  }

  // Same scheme as new_display. ".from_response_packet()" adds 23 characters, so a name of 32 such
  // as "FrcReadCartesianPositionResponse" gives 55 of the 80.
  static constexpr std::array<char, 80> from_display = [] {
    std::array<char, 80> d{};
    std::size_t k = 0;
    for (const char* p = D::name; *p; ++p) d[k++] = *p;
    for (const char* p = is_send() ? ".from_send_packet()" : ".from_response_packet()"; *p; ++p) d[k++] = *p;
    return d;
  }();
  static constexpr const char* from_params[] = {"packet"};
  static constexpr const py::Type* from_types[] = {&py::type_hint<typename D::route::Envelope>};
  static constexpr py::Signature kFromSig{from_display.data(), from_params, 1, 1, nullptr, 0, from_types};
  static PyObject* from_packet(PyObject** a) {
    typename D::route::Envelope env;
    if (!py::arg(a[0], "packet", env)) return nullptr;
    // rec points into the local env, so the object is wrapped before this function returns.
    const Value* rec = D::route::template find<Value>(env);
    if (!rec) return raise_mismatch();
    return py::wrap<Cls>(*rec);
  }
  static PyObject* counterpart(PyObject*, PyObject*) {
    // The caller must receive a reference of its own, hence Py_NewRef; a null type is passed on as
    // the error.
    PyTypeObject* t = py::type_of<typename D::Counterpart>();
    return t ? Py_NewRef(reinterpret_cast<PyObject*>(t)) : nullptr;
  }

  // Protocol methods first, then the class's own (D::extra_methods, a
  // nullptr-terminated table), in that order.
  static const PyMethodDef* methods() {
    // Built once, on the first call, and static because CPython keeps pointers to the PyMethodDef
    // entries for as long as the type lives. Nothing is added after data() is handed out, so the
    // entries never move.
    static const std::vector<PyMethodDef> table = [] {
      std::vector<PyMethodDef> m;
      if constexpr (has_route) {
        m.push_back(py::method_noargs<&into_packet>(is_send() ? "into_send_packet" : "into_response_packet"));
        m.push_back(py::static_method<kFromSig, &from_packet>());
        m.push_back({"counterpart_typeinfo", &counterpart, METH_NOARGS | METH_STATIC,
                     py::text_signature_doc("counterpart_typeinfo", "")});
      }
      if constexpr (requires { D::extra_methods; }) {
        for (const PyMethodDef* e = D::extra_methods; e->ml_name; ++e) m.push_back(*e);
      }
      m.push_back({nullptr, nullptr, 0, nullptr});
      return m;
    }();
    // A size of 1 is the terminator alone, which is reported as no table. A routed class has 3
    // protocol entries and the terminator, so 4 or more.
    return table.size() > 1 ? table.data() : nullptr;
  }

  // ---- types, for the stubs: the fields, the packet protocol, then the class's own (D::extra_typing)
  static constexpr auto protocol_typing() {
    // The names and their order repeat those in methods(); change both together, or the stubs no
    // longer describe the class.
    if constexpr (has_route) {
      return std::array<py::Member, 3>{
          py::method_member(is_send() ? "into_send_packet" : "into_response_packet",
                            py::type_hint<typename D::route::Envelope>, nullptr,
                            is_send() ? "This request in its SendPacket envelope, as RmiDriver.send writes it."
                                      : "This response in its ResponsePacket envelope."),
          py::static_member(is_send() ? "from_send_packet" : "from_response_packet", py::class_type<Cls>, &kFromSig,
                            is_send() ? "The request of this class that a SendPacket holds; ValueError for another."
                                      : "The response of this class that a ResponsePacket holds; ValueError for "
                                        "another."),
          py::static_member("counterpart_typeinfo", kCounterpartType, nullptr,
                            is_send() ? "The class of the response the controller answers this request with."
                                      : "The class of the request this response answers."),
      };
    } else {
      return std::array<py::Member, 0>{};
    }
  }
  static constexpr auto extra_typing() {
    if constexpr (requires { D::extra_typing; }) {
      return D::extra_typing;
    } else {
      return std::array<py::Member, 0>{};
    }
  }
  static constexpr py::Type kCounterpartType = [] {
    if constexpr (has_route) {
      return py::class_of_type(py::class_type<typename D::Counterpart>);
    } else {
      // Only fills the constant: without a route, protocol_typing() is empty and does not use it.
      return py::kNoneType;
    }
  }();
  static constexpr auto kTyping =
      py::join_typing(with_key_docs(py::FieldTyping<typename RecordFields<Value>::type>::members, is_send()),
                      protocol_typing(), extra_typing());

  // What the stubs say of a packet without a protocol (D::summary); the others' lines follow from it.
  static constexpr const char* summary() {
    if constexpr (requires { D::summary; }) {
      return D::summary;
    } else {
      return nullptr;
    }
  }

  // ---- text: the pretty JSON of the envelope holding a copy
  static PyObject* str(PyObject* self) {
    return py::with_shared<Cls>(self, [](const Value& v) -> PyObject* {
      if constexpr (requires { typename D::route; }) {
        return pretty_packet_text(D::route::wrap(v));
      } else {
        return pretty_packet_text(D::envelope(v));
      }
    });
  }

  static const py::ClassSpec& spec() {
    // Static because the spec is given a pointer to this array. The array has no terminator, so
    // the count k goes with it: 2 with a constructor, 1 without.
    static const auto slots = [] {
      std::array<PyType_Slot, 2> s{};
      std::size_t k = 0;
      if constexpr (requires { typename D::params; }) s[k++] = {Py_tp_new, reinterpret_cast<void*>(&tp_new)};
      s[k++] = {Py_tp_str, reinterpret_cast<void*>(&py::unary_slot<&str>)};
      return std::pair{s, k};
    }();
    constexpr bool constructed = requires { typename D::params; };
    return py::record_spec<Cls, typename RecordFields<Value>::type>(
        D::name, {.doc = D::doc,
                  .signature = constructed ? &kNewSig : nullptr,
                  .slots = {slots.first.data(), slots.second},
                  .methods = methods(),
                  .typing = kTyping,
                  .summary = summary()});
  }
};

}  // namespace kestrune::rmi
