#pragma once

// The little the engine asks of the operating system beside its files: how many processors a run
// may use, the time of day for the log, and what a program does first so that its files stay its
// own. Each system has its own implementation (platform_posix.cpp, platform_windows.cpp).

#include <string>

namespace recipe {

// The number of threads a run may use: the processors this process may run on, which taskset, a
// container or the process's affinity may limit below the machine's.
int UsableProcessors();

// The time of day for the status log, in the user's regional time format: the locale's (LC_TIME)
// on POSIX, the user's default locale on Windows. Without regional settings (the C locale) it is
// HH:MM:SS.
std::u32string TimeText();

// What a program does first, before it opens anything. Each of the standard descriptors 0, 1 and
// 2 that is closed is opened on the null device, so that no file the program opens takes its
// number and then gets what is written to standard error; a write to a closed pipe or past the file
// size limit fails with an error that the program reports instead of ending it (SIGPIPE and
// SIGXFSZ are ignored). False when the null device cannot be opened. Windows hands out no such
// numbers and sends no such signals: nothing to do there.
bool PrepareProcess();

}  // namespace recipe
