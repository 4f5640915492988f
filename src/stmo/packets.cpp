#include "stmo/packets.hpp"
