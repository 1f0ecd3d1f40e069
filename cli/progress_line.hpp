#pragma once

// The progress line that a long run shows on a terminal: how much of the source is read, how many
// recipes are converted, how fast, and how long the rest will take at that pace, e.g.
// "37%  123456 recipes  812345 recipes/s  0:02 left".

#include "engine/conversion_run.hpp"

#include <string>

namespace recipe::cli {

// The line for progress made in the seconds since the run began. The share is of the source's
// bytes, rounded down, so 100% means read to the end; the time left is rounded up, and left out
// while nothing is read yet. Both are left out for a source of no known size (standard input).
std::u32string ProgressLine(const RunProgress& progress, double seconds);

}  // namespace recipe::cli
