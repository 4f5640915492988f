// Built by ctest with PARAMS=16 (must compile) and PARAMS=17 (must be refused):
// the argument parsers fill arrays of at most py::kMaxParams slots.
#include "py/args.hpp"

namespace {
const char* const kNames[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i",
                              "j", "k", "l", "m", "n", "o", "p", "q"};
constexpr kestrune::py::Signature kSig{"f()", kNames, PARAMS, 0};
}  // namespace

int main() { return kSig.count; }
