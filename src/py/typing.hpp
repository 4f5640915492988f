// How the typed stubs see the module: a Python type for each converter and
// each annotated member, written beside the declarations they type.  Data
// only: the module never reads it; the stub tool (tools/stub_types.cpp) does.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

namespace kestrune::py {

struct ClassSpec;
struct Signature;

// A class binding's spec(): how class lists name their classes.
using SpecFn = const ClassSpec& (*)();

// A Python type as a stub writes it.
struct Type {
  enum class Kind : unsigned char {
    Text,      // `text` as written; a class by its bare name
    Class,     // the class that `cls` describes
    Optional,  // `arg | None`
    List,      // `list[arg]`
    ClassOf,   // `type[arg]`
    Sequence,  // `Sequence[arg]`
  };
  Kind kind = Kind::Text;
  const char* text = nullptr;
  const ClassSpec& (*cls)() = nullptr;
  const Type* arg = nullptr;
  // What a parameter or a setter of this type takes, where its converter
  // takes more than it gives (any sequence for a list); nullptr: this type.
  const Type* taken = nullptr;
  // For a parameter of this type: a sentence its callable's doc gains, and a
  // line its Raises section gains (as in Raises below).
  const char* note = nullptr;
  const char* raises = nullptr;
};

inline constexpr Type text_type(const char* text) { return {Type::Kind::Text, text}; }
inline constexpr Type optional_type(const Type& t) { return {Type::Kind::Optional, nullptr, nullptr, &t}; }
inline constexpr Type list_type(const Type& t) { return {Type::Kind::List, nullptr, nullptr, &t}; }
// A list the module gives that a parameter or a setter takes as `taken`.
inline constexpr Type list_type(const Type& t, const Type& taken) {
  return {Type::Kind::List, nullptr, nullptr, &t, &taken};
}
inline constexpr Type class_of_type(const Type& t) { return {Type::Kind::ClassOf, nullptr, nullptr, &t}; }
inline constexpr Type sequence_type(const Type& t) { return {Type::Kind::Sequence, nullptr, nullptr, &t}; }
// `float`, a parameter of seconds whose conversion gives its callable `note`
// and `raises` (either may be nullptr).
inline constexpr Type seconds_type(const char* note, const char* raises) {
  return {Type::Kind::Text, "float", nullptr, nullptr, nullptr, note, raises};
}

// The type of the binding `Cls` (anything with a static spec()).
template <class Cls>
inline constexpr Type class_type{Type::Kind::Class, nullptr, &Cls::spec};

inline constexpr Type kNoneType = text_type("None");
inline constexpr Type kBoolType = text_type("bool");
inline constexpr Type kIntType = text_type("int");
inline constexpr Type kFloatType = text_type("float");
inline constexpr Type kStrType = text_type("str");
inline constexpr Type kFloatListType = list_type(kFloatType);
inline constexpr Type kIntListType = list_type(kIntType);
inline constexpr Type kFloatSequenceType = text_type("Sequence[float]");

// What a callable raises, as its stub says it: lines "Class: when", the
// class one of Python's own or the module's InternalError, as the call
// raises it.  Up to three pieces, so a call joins its own lines with those
// it shares (a handle's, a driver's); its parameters' types add theirs.
using Raises = std::array<const char*, 3>;

// One typed name of a class or a module.  Several callables of one name are
// the overloads of a callable that parses its own arguments.
struct Member {
  enum class Kind : unsigned char {
    Method,     // `sig` its parameters (nullptr: none), `type` its result
    Static,     // a static method, the same
    Function,   // a module function, the same
    Property,   // `type` its value; read-only where the class's setter refuses
    Attribute,  // a class attribute or a module constant of `type`
    Nested,     // a class attribute that is a class: `type` names it
    Alias,      // a private type alias of a module's stub, for `type`; no name of the module
  };
  Kind kind;
  const char* name;
  const Type* type;
  const Signature* sig = nullptr;
  // The line a stub shows where the module's own doc is empty: what it is.
  const char* doc = nullptr;
  // A field of a packet's table: its wire key ("" for a record whose keys
  // stand in the packet's own), and whether it is a flag ("ON" when set,
  // left out when not).
  const char* key = nullptr;
  bool flag = false;
  // key is set: a test of the pointer itself is no constant expression under the
  // sanitizers' builds.
  bool keyed = false;
  // A callable's exceptions (the first overload's stand for all of them).
  Raises raises{};
};

inline constexpr Member method_member(const char* name, const Type& result, const Signature* sig = nullptr,
                                      const char* doc = nullptr, Raises raises = {}) {
  return {Member::Kind::Method, name, &result, sig, doc, nullptr, false, false, raises};
}
inline constexpr Member static_member(const char* name, const Type& result, const Signature* sig = nullptr,
                                      const char* doc = nullptr, Raises raises = {}) {
  return {Member::Kind::Static, name, &result, sig, doc, nullptr, false, false, raises};
}
inline constexpr Member function_member(const char* name, const Type& result, const Signature* sig = nullptr,
                                        const char* doc = nullptr, Raises raises = {}) {
  return {Member::Kind::Function, name, &result, sig, doc, nullptr, false, false, raises};
}
inline constexpr Member property_member(const char* name, const Type& type, const char* doc = nullptr) {
  return {Member::Kind::Property, name, &type, nullptr, doc};
}
inline constexpr Member attribute_member(const char* name, const Type& type, const char* doc = nullptr) {
  return {Member::Kind::Attribute, name, &type, nullptr, doc};
}
inline constexpr Member alias_member(const char* name, const Type& type, const char* doc) {
  return {Member::Kind::Alias, name, &type, nullptr, doc};
}

// "Literal[From, From + 1, ..., To]": what a value must be written as for an
// overload to tell it by its value (the counts whose reads give a list, say).
template <int From, int To>
struct LiteralRange {
  static_assert(0 <= From && From <= To);
  static constexpr std::size_t digits(int v) { return v < 10 ? 1 : 1 + digits(v / 10); }
  static constexpr std::size_t size() {
    std::size_t n = sizeof("Literal[]");
    for (int v = From; v <= To; ++v) n += digits(v) + (v > From ? 2 : 0);
    return n;
  }
  static constexpr std::array<char, size()> text = [] {
    std::array<char, size()> out{};
    std::size_t k = 0;
    for (const char* p = "Literal["; *p; ++p) out[k++] = *p;
    for (int v = From; v <= To; ++v) {
      if (v > From) {
        out[k++] = ',';
        out[k++] = ' ';
      }
      for (std::size_t d = digits(v); d > 0; --d) {
        int x = v;
        for (std::size_t i = 1; i < d; ++i) x /= 10;
        out[k++] = static_cast<char>('0' + x % 10);
      }
    }
    out[k++] = ']';
    return out;
  }();
  static constexpr Type type = text_type(text.data());
};

// The stubs' line for one member of a generated table, by name.
struct MemberDoc {
  const char* name;
  const char* doc;
};

// Neither constexpr nor defined: a doc for a member the table lacks stops the compile.
void member_doc_names_no_member();

// `table` with each doc of each of `docs` given to the member of its name;
// the members that `docs` leave out keep theirs.
template <std::size_t N, std::size_t... M>
constexpr std::array<Member, N> documented(std::array<Member, N> table, const MemberDoc (&... docs)[M]) {
  auto give = [&table](std::span<const MemberDoc> some) {
    for (const MemberDoc& d : some) {
      bool found = false;
      for (Member& m : table) {
        if (std::string_view(m.name) == d.name) {
          m.doc = d.doc;
          found = true;
        }
      }
      if (!found) member_doc_names_no_member();
    }
  };
  (give(docs), ...);
  return table;
}

// The typing table a traits class may carry (Traits::typing), else none.
template <class Traits>
constexpr std::span<const Member> traits_typing() {
  if constexpr (requires { Traits::typing; }) {
    return Traits::typing;
  } else {
    return {};
  }
}

// The typing tables of a class whose methods live in several files, as one.
inline std::vector<Member> joined_typing(std::initializer_list<std::span<const Member>> parts) {
  std::vector<Member> t;
  for (std::span<const Member> part : parts) t.insert(t.end(), part.begin(), part.end());
  return t;
}

// Where a program gets the objects of a class that Python cannot construct,
// as the class's docstring in the stub says it ("`X.y` gives it.").
struct Origin {
  SpecFn cls;
  const char* text;
};

// What the stubs know of a module: its classes, in any order (the module's
// own `__all__` orders the stub), the types of its other names, and where
// the objects of its classes come from.  An enumeration, the base of
// variant classes and an RMI response need no origin: the stub tool says it.
struct ModuleTyping {
  std::vector<SpecFn> classes;
  std::vector<Member> names;
  std::vector<Origin> origins;

  // The classes of `groups`, in order.
  void add_classes(std::initializer_list<std::span<const SpecFn>> groups) {
    for (std::span<const SpecFn> g : groups) classes.insert(classes.end(), g.begin(), g.end());
  }
};

}  // namespace kestrune::py
