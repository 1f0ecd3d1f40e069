#pragma once

// The boundary between a conversion run and whatever shows it. The run reads the three path texts,
// replaces or appends to the status log, hands over the names of the recipes it converted and reads
// how many the list holds, and shows modal messages. The window implements this with its controls;
// tests and benchmarks use RecordingHost.

#include "engine/name_list.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace recipe {

// The paths the window starts with: bare names, so they name files in the working directory.
inline constexpr std::wstring_view kDefaultDataFilePath = L"item_pch.txt";
inline constexpr std::wstring_view kDefaultSourcePath = L"recipe_client.txt";
inline constexpr std::wstring_view kDefaultDestPath = L"recipe.txt";

// The icon of a message box, by its classic style number.
enum class MessageStyle : int { kCritical = 16, kExclamation = 48, kInformation = 64 };

inline constexpr std::wstring_view kErrorTitle = L"Error";
inline constexpr std::wstring_view kProductTitle = L"Tarvek Recipe Converter";
inline constexpr std::wstring_view kNotFoundText = L"DataFile not found.";

class RunHost {
 public:
  virtual ~RunHost() = default;

  virtual std::wstring DataFilePath() const = 0;
  virtual std::wstring SourcePath() const = 0;
  virtual std::wstring DestPath() const = 0;

  // The status log: text is one or more whole lines, each ending in CR LF.
  virtual void ReplaceLog(std::wstring_view text) = 0;
  virtual void AppendLog(std::wstring_view text) = 0;

  // Adds the names at the end of the recipe list, in their order; the host may take their storage.
  virtual void AppendRecipes(NameList&& names) = 0;
  virtual std::int64_t RecipeCount() const = 0;

  // A modal message with an OK button; returns when it is closed.
  virtual void ShowMessage(std::wstring_view text, std::wstring_view title, MessageStyle style) = 0;
};

}  // namespace recipe
