// The ASG value decoders on arbitrary register bytes: byte 0 picks the
// kind, bytes 1-2 and 3-4 the partial unpack's start offset and view size,
// the rest is what the controller sent.  Whatever decodes must encode to a
// record of the kind's size that decodes again to the same value, with its
// texts cut to their fields as the encoder cuts them.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/bytes.hpp"
#include "base/number.hpp"
#include "base/utf8.hpp"
#include "hmi/asg.hpp"
#include "runtime/log.hpp"

using namespace kestrune;
using namespace kestrune::hmi;

namespace {

std::string show(const AsgValueData& v) {
  std::string out = fmt_asg_tag(tag_of(v));
  out += ' ';
  switch (tag_of(v)) {
    case AsgTag::Integer: number::write_i64(out, std::get<0>(v)); break;
    case AsgTag::Short: number::write_i64(out, std::get<1>(v)); break;
    case AsgTag::Byte: number::write_i64(out, std::get<2>(v)); break;
    case AsgTag::Real: number::write_f32_plain(out, std::get<3>(v)); break;
    case AsgTag::Bool: out += std::get<4>(v) ? "true" : "false"; break;
    case AsgTag::String: out += std::get<5>(v); break;
    case AsgTag::Position: out += text_of(std::get<6>(v)); break;
    case AsgTag::Alarm: out += text_of(std::get<7>(v)); break;
    case AsgTag::Program: out += text_of(std::get<8>(v)); break;
  }
  return out;
}

// A decoded text can be longer than its field (each U+FFFD takes three
// bytes for one), so the encoder keeps only what fits.
void cut(std::string& s, std::size_t n) { s = std::string(cut_utf8(s, n)); }

AsgValueData as_written(AsgValueData v) {
  if (auto* s = std::get_if<std::string>(&v)) cut(*s, kStringRecordSize);
  if (auto* a = std::get_if<AlarmValue>(&v)) {
    cut(a->msg, 80);
    cut(a->cause_msg, 80);
    cut(a->severity_msg, 18);
  }
  if (auto* p = std::get_if<ProgramStatusValue>(&v)) {
    cut(p->name, 16);
    cut(p->parent_name, 16);
  }
  return v;
}

// `record` holds the bytes the value was decoded from.
void check_value(const AsgValueData& v, std::span<const std::uint8_t> record) {
  const AsgTag t = tag_of(v);
  const std::vector<std::uint8_t> enc = encode_record(v);
  if (enc.size() != record_size(t) || record.size() != enc.size()) __builtin_trap();
  // Without texts the record comes back byte for byte, bar the bytes no
  // field reads and the flag bytes, which are written as 0 or 1.
  if (t == AsgTag::Integer || t == AsgTag::Real || t == AsgTag::Position) {
    std::vector<std::uint8_t> want(record.begin(), record.end());
    if (t == AsgTag::Position) {
      want[50] = want[88] = 0;
      want[51] = want[51] != 0;
      want[89] = want[89] != 0;
    }
    if (enc != want) __builtin_trap();
  }
  auto again = full_unpack(t, enc);
  if (!again || again.value().consumed != enc.size()) __builtin_trap();
  if (show(again.value().value) != show(as_written(v))) __builtin_trap();
  if (encode_record(again.value().value) != enc) __builtin_trap();
  if (bytes_to_words(enc).size() != enc.size() / 2) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  log::setup_from("off", "1");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  const auto tag = static_cast<AsgTag>(data[0] % kAsgTagCount);
  const std::size_t rsize = record_size(tag);
  const std::span<const std::uint8_t> in(data + 5, size - 5);
  // Folded into a little beyond the valid ranges, so both sides of the bounds are reached.
  const auto offset = static_cast<std::uint16_t>(load_bytes<ByteOrder::Little, std::uint16_t>(data + 1) % (rsize + 3));
  const auto view =
      static_cast<std::uint16_t>(load_bytes<ByteOrder::Little, std::uint16_t>(data + 3) % (in.size() + 3));

  if (auto r = full_unpack(tag, in)) {
    if (r.value().consumed != rsize || in.size() < rsize || tag_of(r.value().value) != tag) __builtin_trap();
    check_value(r.value().value, in.first(rsize));
  } else if (r.error().kind != HmiErrorKind::MalformedResponse) {
    __builtin_trap();
  }

  if (auto r = partial_unpack(tag, in, offset, view)) {
    if (r.value().consumed != view || view > in.size() || offset + std::size_t{view} > rsize) __builtin_trap();
    std::vector<std::uint8_t> record(rsize, 0);
    for (std::size_t i = 0; i < view; ++i) record[offset + i] = in[i];
    check_value(r.value().value, record);
  } else {
    if (r.error().kind != HmiErrorKind::MalformedResponse) __builtin_trap();
  }
  return 0;
}
