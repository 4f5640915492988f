// Read-only view of a value held by a json::Document (reader.hpp).
//
// A Value is a small handle into the Document's node buffer and into the
// parsed text: it stays valid until the Document parses again or is
// destroyed, and only while the text it was parsed from is alive.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrune::json {

// Numbers keep the kind the text had: non-negative integers are Unsigned,
// negative ones Signed; a fraction, an exponent, an integer beyond 64 bits
// or -0 makes a Double.
enum class Kind : std::uint8_t { Null, Bool, Unsigned, Signed, Double, String, Array, Object };

namespace detail {

// Nodes are stored in text order (preorder); an object's members are a key
// node (a String) followed by the value's nodes.
struct Node {
  Kind kind = Kind::Null;
  bool escaped = false;     // String: the raw slice holds backslash escapes
  std::size_t begin = 0;    // offset of the first byte (the quote, the bracket)
  std::size_t end = 0;      // offset just past the last byte
  std::size_t count = 0;    // Array: elements; Object: members
  union {
    bool b;
    std::uint64_t u;
    std::int64_t i;
    double d;
    std::size_t span;       // Array, Object: nodes in the subtree, itself included
  };
  Node() : u(0) {}
};

inline const Node* next_sibling(const Node* n) {
  return n->kind == Kind::Array || n->kind == Kind::Object ? n + n->span : n + 1;
}

}  // namespace detail

class Value;

struct Member {
  Value key() const;
  Value value() const;
  const detail::Node* node = nullptr;  // the key node
  const char* text = nullptr;
};

class Value {
 public:
  Value() = default;
  Value(const detail::Node* node, const char* text) : node_(node), text_(text) {}

  Kind kind() const { return node_->kind; }
  bool is_null() const { return kind() == Kind::Null; }
  bool is_bool() const { return kind() == Kind::Bool; }
  bool is_string() const { return kind() == Kind::String; }
  bool is_array() const { return kind() == Kind::Array; }
  bool is_object() const { return kind() == Kind::Object; }
  bool is_number() const {
    return kind() == Kind::Unsigned || kind() == Kind::Signed || kind() == Kind::Double;
  }
  bool is_integer() const { return kind() == Kind::Unsigned || kind() == Kind::Signed; }

  // Each accessor requires the matching kind.
  bool as_bool() const {
    assert(is_bool());
    return node_->b;
  }
  std::uint64_t as_unsigned() const {
    assert(kind() == Kind::Unsigned);
    return node_->u;
  }
  std::int64_t as_signed() const {
    assert(kind() == Kind::Signed);
    return node_->i;
  }
  double as_double() const {
    assert(kind() == Kind::Double);
    return node_->d;
  }
  // Any number kind, rounded to nearest.  to_float converts integers
  // directly (not through double, which could round twice); magnitudes
  // beyond the single-precision range give the infinity of that sign.
  double to_double() const;
  float to_float() const;

  // Offsets into the parsed text: the value's first byte, and just past its
  // last byte (where a streaming reader stops after reading it).
  std::size_t begin_offset() const { return node_->begin; }
  std::size_t end_offset() const { return node_->end; }

  // Strings.  raw() is the text between the quotes, escapes not decoded.
  std::string_view raw() const {
    assert(is_string());
    return {text_ + node_->begin + 1, node_->end - node_->begin - 2};
  }
  bool has_escapes() const {
    assert(is_string());
    return node_->escaped;
  }
  // The decoded text: raw() itself when there is no escape, otherwise the
  // text decoded into `scratch` (overwritten).
  std::string_view text(std::string& scratch) const;
  std::string decoded() const;
  // Compares the decoded text without building it.
  bool equals(std::string_view s) const;

  // Arrays and objects.
  std::size_t size() const {
    assert(is_array() || is_object());
    return node_->count;
  }

  class ElementIterator {
   public:
    ElementIterator(const detail::Node* n, const char* t) : n_(n), t_(t) {}
    Value operator*() const { return {n_, t_}; }
    ElementIterator& operator++() {
      n_ = detail::next_sibling(n_);
      return *this;
    }
    bool operator==(const ElementIterator& o) const { return n_ == o.n_; }

   private:
    const detail::Node* n_;
    const char* t_;
  };
  class MemberIterator {
   public:
    MemberIterator(const detail::Node* n, const char* t) : n_(n), t_(t) {}
    Member operator*() const { return {n_, t_}; }
    MemberIterator& operator++() {
      n_ = detail::next_sibling(n_ + 1);
      return *this;
    }
    bool operator==(const MemberIterator& o) const { return n_ == o.n_; }

   private:
    const detail::Node* n_;
    const char* t_;
  };
  template <class It>
  struct Range {
    It b, e;
    It begin() const { return b; }
    It end() const { return e; }
  };

  // In text order; an object's duplicate keys are all kept.
  Range<ElementIterator> elements() const {
    assert(is_array());
    return {{node_ + 1, text_}, {node_ + node_->span, text_}};
  }
  Range<MemberIterator> members() const {
    assert(is_object());
    return {{node_ + 1, text_}, {node_ + node_->span, text_}};
  }
  // The first member named `key`.
  std::optional<Value> find(std::string_view key) const;

 private:
  const detail::Node* node_ = nullptr;
  const char* text_ = nullptr;
};

inline Value Member::key() const { return {node, text}; }
inline Value Member::value() const { return {node + 1, text}; }

// The value as named in "invalid type: {}, expected {}" and
// "invalid value: {}, expected {}": integer `5`, floating point `1.5`,
// string "x", boolean `true`, null, map, sequence.
std::string describe(Value v);
std::string describe_unsigned(std::uint64_t v);
std::string describe_signed(std::int64_t v);
std::string describe_double(double v);
std::string describe_string(std::string_view decoded);
std::string describe_bool(bool v);

}  // namespace kestrune::json
