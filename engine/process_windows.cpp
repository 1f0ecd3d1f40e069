/*
 * Reports success at once, as Windows needs no preparation here.
 */
#include "engine/process.hpp"

namespace recipe {

bool PrepareProcess() { return true; }

}  // namespace recipe
