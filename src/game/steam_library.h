// Steam's library folders, where a game bought there is installed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brasken {

namespace game {

// The library folders that the text of a libraryfolders.vdf lists, in its order.
std::vector<std::string> libraryPaths(std::string_view vdf);
// Every Steam library folder: each existing root, then the libraries its
// steamapps/libraryfolders.vdf lists; duplicates kept.
std::vector<std::string> steamLibraries();

}  // namespace game

}  // namespace brasken
