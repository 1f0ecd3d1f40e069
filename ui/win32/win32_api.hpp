#pragma once

// The Win32 headers of the window, in the order they need: the common controls and the common
// dialogs build on windows.h, which has to come first.

// clang-format off
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
// clang-format on
