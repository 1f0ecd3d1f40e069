#pragma once

// The time of day for the status log, in the user's regional time format: the locale's (LC_TIME)
// on POSIX, the user's default locale on Windows. Without regional settings (the C locale) it is
// HH:MM:SS.

#include <string>

namespace recipe {

std::u32string TimeText();

}  // namespace recipe
