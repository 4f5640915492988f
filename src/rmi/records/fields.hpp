// RMI table rows: the generic field plus how RMI's JSON writes it.
#pragma once

#include "table/fields.hpp"

namespace kestrune::rmi {

using table::Access;
using table::Fields;
using table::Lit;
using table::Param;
using table::Params;

// How a field appears in JSON.
enum class Wire : unsigned char {
  Plain,    // "Key": value; an absent optional leaves the key out
  Flag,     // bool: "Key": "ON" when true, key left out when false
  Flatten,  // a record whose own keys go directly into the enclosing object
  Hidden,   // carried but never written (no key)
};

template <Lit Attr, auto Member, Lit Key, Wire W = Wire::Plain, Access A = Access::ReadWrite, Lit Note = Attr>
struct Field : table::Field<Attr, Member, Key, A, Note> {
  static constexpr Wire wire = W;
  static constexpr bool flag = W == Wire::Flag;
};

// The field table of each record: RecordFields<Rec>::type, in wire key order.
template <class Rec>
struct RecordFields;

}  // namespace kestrune::rmi

// Defines RecordFields<Rec> inside namespace kestrune::rmi; the rows name the
// members as &V::member.
#define KESTRUNE_RMI_FIELDS(Rec, ...)                   \
  template <>                                           \
  struct RecordFields<Rec> {                            \
    using V = Rec;                                      \
    using type = ::kestrune::table::Fields<__VA_ARGS__>; \
  };
