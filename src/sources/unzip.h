// Unpacking a source archive into the build folder.
#pragma once

#include <atomic>
#include <string>

#include "base/error.h"
#include "platform/os.h"

namespace brasken {

namespace sources {

// Unpacks an archive into dest without its top folder, each entry checked against its CRC-32.
// An entry that would land outside dest (through "..", a name the system gives a meaning of its
// own, or a link already in the folder) stops it with an error, and what was unpacked before
// stays. An error of kind damaged when the archive itself is at fault (it cannot be opened,
// or an entry cannot be read back whole) rather than the folder or a cancel.
// windowsNames refuses the names that Windows gives a meaning of their own on every system (the
// fuzz target tries both rules everywhere).
Status unzip(const std::string& zipPath, const std::string& dest,
             const std::atomic<bool>* cancel = nullptr, bool windowsNames = windows);

// Whether the archive at zipPath opens as one: an error of kind damaged where it does not.
Status opens(const std::string& zipPath);

}  // namespace sources

}  // namespace brasken
