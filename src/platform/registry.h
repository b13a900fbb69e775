// Where a game may be registered: registry values (Windows) and Steam's install folders.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The text of a registry value path such as "HKLM\Software\Maker\Game\path"; "" on any
// failure and on systems without a registry.
std::string regValue(const std::string& path);
// The folders where Steam itself may be installed, in search order.
std::vector<std::string> steamRoots();
// The library folders that the text of a libraryfolders.vdf lists, in its order.
std::vector<std::string> libraryPaths(std::string_view vdf);
// Every Steam library folder: each existing root, then the libraries its
// steamapps/libraryfolders.vdf lists; duplicates kept.
std::vector<std::string> steamLibraries();
