/*
 * Writes a string value as quoted JSON, leaving escaping to append_quoted.
 */
#include "json/writer.hpp"

#include "base/utf8.hpp"

namespace kestrune::json {

void Writer::string(std::string_view s) { append_quoted(out_, s, kJsonQuote); }

}  // namespace kestrune::json
