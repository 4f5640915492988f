#include "stmo/wire.hpp"
