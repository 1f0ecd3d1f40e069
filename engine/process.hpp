#pragma once

// What a program does first, before it opens anything, so that the engine's files stay its own.

namespace recipe {

// Each of the standard descriptors 0, 1 and 2 that is closed is opened on the null device, so that
// no file the program opens takes its number and then gets what is written to standard error; a
// write to a closed pipe or past the file size limit fails with an error that the program reports
// instead of ending it (SIGPIPE and SIGXFSZ are ignored). False when the null device cannot be
// opened. Windows hands out no such numbers and sends no such signals: nothing to do there.
bool PrepareProcess();

}  // namespace recipe
