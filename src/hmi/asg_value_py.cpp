#include "hmi/asg_value_py.hpp"

#include <variant>

namespace kestrune::hmi {

// The variant classes follow AsgTag, so a variant's index is its kind.
static_assert(std::variant_size_v<AsgValueData> == kAsgTagCount);
static_assert(AsgValueTraits::variants.size() == kAsgTagCount);

}  // namespace kestrune::hmi
