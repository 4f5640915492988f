#include "stmo/limits.hpp"
