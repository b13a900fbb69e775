// What every way of unpacking an archive into a folder holds to: where an entry's name lands,
// which names are refused, links already in the folder never followed, and the kind and mode
// of an entry as its central directory tells them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "base/error.h"
#include "platform/os.h"

namespace brasken {

namespace sources {

// The bits of the Unix file mode, kept here so that no system header has to provide them.
constexpr unsigned kTypeMask = 0170000, kDirType = 0040000, kLinkType = 0120000;
// The systems that a central directory names as an entry's maker.
constexpr unsigned kDos = 0, kUnix = 3, kNtfs = 10, kVfat = 14, kMac = 19;

struct EntryKind {
  bool dir = false;
  bool link = false;
  unsigned perm = 0;  // the entry's permission bits, 0 when it has none
};

// The kind of an entry from its maker's system and external attributes.
EntryKind entryKind(unsigned opsys, uint32_t attr, std::string_view name);

// The folder that an archive unpacks into, and the checks of where its entries land.
class Landing {
 public:
  Landing(const std::string& dest, bool windowsNames);
  const std::string& root() const { return root_; }
  // Where an entry lands below the folder, without the archive's top folder: nothing for the
  // top folder itself and names outside every folder, which are not unpacked.
  std::optional<std::string> place(std::string_view name) const;
  // Whether a path found by place stays inside: no "..", no name that the system reads as
  // more than a name, and no link already in the folder on its way.
  bool safe(const std::string& path);
  // The error of an entry that would land outside the folder.
  static Error outside(std::string_view name);
  // Makes a folder and its parents, once.
  Status makeDir(const std::string& dir);

 private:
  bool throughLink(const std::string& p);

  std::string root_, inside_;
  bool windowsNames_;
  // Folders made (or found) so far: most entries share their parent with the one before.
  std::unordered_set<std::string> made_;
  // Paths below root found free of links; unpacking makes no links, so they stay free.
  std::unordered_set<std::string> free_;
};

}  // namespace sources

}  // namespace brasken
