#pragma once

// Form1, the converter's one window, as a table that knows no toolkit: the caption, the client
// area and every control's name, kind, caption or initial text, place and size in twips (1/1440
// inch; 15 twips a pixel at 96 dots per inch) and place in the tab order. The Qt window and the
// native Windows window are both built from it, so the layout stands once.

#include "session/defaults.hpp"
#include "session/messages.hpp"

#include <cstddef>
#include <string_view>

namespace recipe::ui {

inline constexpr std::u32string_view kForm1Caption =
    U"Tarvek's C2 Recipe converter " RECIPE_VERSION_TEXT;
inline constexpr int kForm1Width = 7470;  // client area, twips
inline constexpr int kForm1Height = 4530;
inline constexpr int kTwipsPerPixelAt96Dpi = 15;

// The progress a long run shows, with its Cancel button; its caption is kProductTitle.
inline constexpr std::u32string_view kProgressText = U"Converting recipes...";
inline constexpr std::u32string_view kCancelText = U"Cancel";

// What a "..." button browses for: the dialog's title, and whether the file must exist already.
// The destination is most often a new file, and the run replaces an old one safely: its dialog
// takes any name and asks nothing about replacing.
struct BrowseTarget {
  std::u32string_view title;
  bool must_exist;
};
inline constexpr BrowseTarget kBrowseItems{U"Item data file", true};
inline constexpr BrowseTarget kBrowseSource{U"Source recipe file (C2)", true};
inline constexpr BrowseTarget kBrowseDest{U"Destination recipe file (C1)", false};
// The dialogs' filters, text files first.
inline constexpr std::u32string_view kTextFilesFilter = U"Text files (*.txt)";
inline constexpr std::u32string_view kAllFilesFilter = U"All files (*.*)";

enum class ControlKind {
  kLabel,    // sizes itself to its caption
  kPathBox,  // single-line text box
  kButton,   // "&" marks the access key
  kLog,      // multi-line, editable, wrapping, a vertical scroll bar always
  kList,     // the names of converted recipes
};

struct ControlLayout {
  std::string_view name;
  ControlKind kind;
  std::u32string_view text;  // caption, or initial text
  int left;                  // twips inside the client area
  int top;
  int width;
  int height;
  int tab_index;
  // What a screen reader calls it when its caption does not say (the "..." buttons), or the name
  // of the control a label names.
  std::u32string_view accessible_name = {};
  std::string_view label_for = {};
};

// In tab order: focus moves through the controls that take it in this order.
inline constexpr ControlLayout kForm1Controls[] = {
    {"Text1", ControlKind::kLog, U"Text1", 3120, 360, 4095, 3375, 0, U"Status"},
    {"Label1", ControlKind::kLabel, U"Data File:", 120, 120, 675, 195, 1, {}, "TXTDataFile"},
    {"TXTDataFile", ControlKind::kPathBox, kDefaultDataFilePath, 120, 360, 2055, 285, 2},
    {"CMDBrowseData", ControlKind::kButton, U"...", 2400, 360, 375, 285, 3,
     U"Browse for the item data file"},
    {"Label2", ControlKind::kLabel, U"Source (C2)", 120, 840, 840, 195, 4, {}, "TXTSource"},
    {"Label3", ControlKind::kLabel, U"Dest.(C1)", 120, 1560, 660, 195, 5, {}, "TXTDest"},
    {"TXTSource", ControlKind::kPathBox, kDefaultSourcePath, 120, 1080, 2055, 285, 6},
    {"CMDBrowseC2", ControlKind::kButton, U"...", 2400, 1080, 375, 285, 7,
     U"Browse for the source recipe file"},
    {"TXTDest", ControlKind::kPathBox, kDefaultDestPath, 120, 1800, 2055, 285, 8},
    {"CMDBrowseC1", ControlKind::kButton, U"...", 2400, 1800, 375, 285, 9,
     U"Browse for the destination recipe file"},
    {"Label4", ControlKind::kLabel, U"Status", 3120, 120, 450, 195, 10, {}, "Text1"},
    {"LSTRecipes", ControlKind::kList, U"", 120, 2760, 2655, 1620, 11, U"Recipes Read"},
    {"CMDLoadRecipes", ControlKind::kButton, U"&GO!", 3600, 3960, 855, 375, 12},
    {"Label5", ControlKind::kLabel, U"Recipes Read", 120, 2520, 1020, 195, 13, {}, "LSTRecipes"},
    {"CMDQuit", ControlKind::kButton, U"&Exit", 5520, 3960, 855, 375, 14},
};

// The control of that name; the name must be one of the table's.
constexpr const ControlLayout& Form1Control(std::string_view name) {
  for (const ControlLayout& control : kForm1Controls) {
    if (control.name == name) return control;
  }
  return kForm1Controls[0];
}

// Pixels at a resolution: 15 twips a pixel at 96 dots per inch, rounded down.
constexpr int TwipsToPixels(int twips, int dots_per_inch) {
  return twips * dots_per_inch / (kTwipsPerPixelAt96Dpi * 96);
}

}  // namespace recipe::ui
