// The rules of unpacking; see unzip_rules.h.
#include "sources/unzip_rules.h"

#include <algorithm>

namespace brasken {

namespace sources {

EntryKind entryKind(unsigned opsys, uint32_t attr, std::string_view name) {
  EntryKind k;
  if (opsys == kUnix || opsys == kMac) {
    unsigned mode = attr >> 16;
    k.dir = (mode & kTypeMask) == kDirType;
    k.link = (mode & kTypeMask) == kLinkType;
    k.perm = mode & 0777;
  } else if (opsys == kDos || opsys == kNtfs || opsys == kVfat) {
    k.dir = (attr & 0x10) != 0;  // the MS-DOS directory attribute
  }
  if (name.ends_with('/')) k.dir = true;
  return k;
}

Landing::Landing(const std::string& dest, bool windowsNames)
    : root_(os::clean(dest)), windowsNames_(windowsNames) {
  inside_ = os::isSep(root_.back()) ? root_ : root_ + sep;
}

std::optional<std::string> Landing::place(std::string_view name) const {
  size_t slash = name.find('/');
  if (slash == std::string_view::npos || slash + 1 == name.size()) return std::nullopt;
  std::string rel(name.substr(slash + 1));
  std::replace(rel.begin(), rel.end(), '/', sep);
  if (!os::plainNames(rel, windowsNames_)) return std::string();  // refused by safe()
  return os::join({root_, rel});
}

bool Landing::safe(const std::string& p) {
  return !p.empty() && p.starts_with(inside_) && !throughLink(p);
}

Error Landing::outside(std::string_view name) {
  Error e = errorOf(std::string(name) + ": a path outside the folder", Error::unsafe);
  e.where = std::string(name);
  return e;
}

Status Landing::makeDir(const std::string& dir) {
  if (made_.contains(dir)) return {};
  if (auto st = os::mkdirAll(dir, 0755); !st) return st;
  made_.insert(dir);
  return {};
}

// Links already in the folder (the setup ran there before, and may have linked the game's own
// folder) are never followed: an entry whose path passes through one, or that would replace
// one, leads outside the folder.
bool Landing::throughLink(const std::string& p) {
  for (size_t i = inside_.size(); i <= p.size();) {
    size_t j = p.find(sep, i);
    if (j == std::string::npos) j = p.size();
    std::string prefix = p.substr(0, j);
    i = j + 1;
    if (free_.contains(prefix)) continue;
    os::PathKind kind = os::pathKind(prefix);
    if (kind == os::PathKind::link) return true;
    // Nothing deeper exists, so nothing deeper can be a link.
    if (kind == os::PathKind::none) return false;
    free_.insert(std::move(prefix));
  }
  return false;
}

}  // namespace sources

}  // namespace brasken
