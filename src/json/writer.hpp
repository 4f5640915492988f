// JSON text out of C++ values, compact or pretty; the callers walk their own
// records and call key/value in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/number.hpp"

namespace kestrune::json {

// Appends JSON to `out`: compact (no blanks) or pretty (two-space indents,
// ": " after keys, no trailing newline).  Single-precision values are widened
// to double in the compact form and written as themselves in the pretty form.
class Writer {
 public:
  Writer(std::string& out, bool pretty) : out_(out), pretty_(pretty) {}

  bool pretty() const { return pretty_; }

  void begin_object() {
    out_ += '{';
    ++depth_;
    first_ = true;
  }
  void end_object() {
    --depth_;
    if (pretty_ && !first_) {
      newline();
    }
    out_ += '}';
    first_ = false;
  }
  // Records the keys written at the top level, for checks on what was sent.
  void capture_top_keys(const char** keys, std::size_t capacity, std::size_t* count) {
    keys_ = keys;
    keys_cap_ = capacity;
    keys_count_ = count;
  }
  void key(const char* k) {
    if (keys_ && depth_ == 1 && *keys_count_ < keys_cap_) keys_[(*keys_count_)++] = k;
    if (depth_ == 1) top_key_ = k;
    last_key_ = k;
    if (!first_) out_ += ',';
    first_ = false;
    if (pretty_) newline();
    string(k);
    out_ += pretty_ ? ": " : ":";
  }
  void null() { out_ += "null"; }
  void raw(const char* s) { out_ += s; }
  void u64(std::uint64_t v) { number::write_u64(out_, v); }
  void i64(std::int64_t v) { number::write_i64(out_, v); }
  void f32(float v) {
    if (!nonfinite_key_ && !(v - v == 0.0f)) {
      nonfinite_key_ = last_key_;
      nonfinite_top_ = depth_ > 1 ? top_key_ : nullptr;
    }
    if (pretty_) {
      number::write_f32_pretty(out_, v);
    } else {
      number::write_f64(out_, static_cast<double>(v));
    }
  }
  void string(std::string_view s);
  // The first key whose number was NaN or infinite (written as null), with
  // its top-level key when nested; nullptr when every number was finite.
  const char* nonfinite_key() const { return nonfinite_key_; }
  const char* nonfinite_parent() const { return nonfinite_top_; }
  // The value that follows a key begins a nested object: keep the object state.
  template <class F>
  void nested_object(F&& body) {
    begin_object();
    body();
    end_object();
  }

 private:
  void newline() {
    out_ += '\n';
    for (int i = 0; i < depth_; ++i) out_ += "  ";
  }
  std::string& out_;
  bool pretty_;
  int depth_ = 0;
  bool first_ = true;
  const char** keys_ = nullptr;
  std::size_t keys_cap_ = 0;
  std::size_t* keys_count_ = nullptr;
  const char* top_key_ = nullptr;
  const char* last_key_ = nullptr;
  const char* nonfinite_key_ = nullptr;
  const char* nonfinite_top_ = nullptr;
};

}  // namespace kestrune::json
