#pragma once

// What every front end starts with: the three paths, bare names that name files in the working
// folder, and the version.

#include "session/version.hpp"

#include <chrono>
#include <string_view>

namespace recipe {

// How long a run goes before its progress shows, in a window and on a terminal alike.
inline constexpr std::chrono::milliseconds kProgressDelay{500};

inline constexpr std::u32string_view kDefaultDataFilePath = U"item_pch.txt";
inline constexpr std::u32string_view kDefaultSourcePath = U"recipe_client.txt";
inline constexpr std::u32string_view kDefaultDestPath = U"recipe.txt";

}  // namespace recipe
