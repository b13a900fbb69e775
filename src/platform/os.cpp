// Portable helpers: lexical joining and cleaning with the system's separator, and files made
// whole through temporary files.
#include "platform/os.h"

#include <cctype>
#include <ctime>

#include <random>

#include "base/text.h"

namespace brasken {

namespace os {

// Handles paths as plain text and builds whole-file writes on the primitives each system supplies.
// The joining and folder helpers pass their result through clean, so separators come out in the
// system's form. writeFileAtomic creates a uniquely named file beside the target, then writes,
// syncs, closes and renames it in that order; a failure after the creation removes the temporary
// file. The name checks compare text alone and do not ask the disk.
std::string clean(std::string_view path) {
  // A Windows volume name ("C:" or "\\host\share") is kept as it is in front.
  size_t vol = 0;
  if (windows) {
    if (path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z'))) {
      vol = 2;
    } else if (path.size() >= 2 && isSep(path[0]) && isSep(path[1])) {
      // Takes two elements, host and share: for "\\host\share\x" k stops at 6, then at 12, so vol
      // is 12 and the rest is "\x".
      size_t k = 2, parts = 0;
      while (k < path.size() && parts < 2) {
        while (k < path.size() && !isSep(path[k])) k++;
        parts++;
        if (parts < 2 && k < path.size()) k++;
      }
      vol = k;
    }
  }
  std::string out;
  for (size_t i = 0; i < vol; i++) out += isSep(path[i]) ? sep : path[i];
  std::string_view rest = path.substr(vol);
  if (rest.empty()) {
    // A bare drive means that drive's current folder, which "C:." spells out; adding a separator
    // would make it the root.
    if (vol > 0 && path.size() >= 2 && path[1] == ':') out += '.';
    return out.empty() ? "." : out;
  }
  bool rooted = isSep(rest[0]);
  std::vector<std::string_view> elems;
  size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && isSep(rest[i])) i++;
    size_t j = i;
    while (j < rest.size() && !isSep(rest[j])) j++;
    std::string_view e = rest.substr(i, j - i);
    i = j;
    if (e.empty() || e == ".") continue;
    if (e == "..") {
      // "a/../../b" becomes "../b": the first ".." removes "a", the second has nothing to remove
      // and stays. Under a root it is dropped, so "/../b" becomes "/b".
      if (!elems.empty() && elems.back() != "..") {
        elems.pop_back();
      } else if (!rooted) {
        elems.push_back(e);
      }
      continue;
    }
    elems.push_back(e);
  }
  if (rooted) out += sep;
  for (size_t k = 0; k < elems.size(); k++) {
    if (k) out += sep;
    out += elems[k];
  }
  if (out.empty()) return ".";
  // "C:a\.." ends with nothing after the drive and becomes "C:.", like a bare "C:".
  if (vol > 0 && out.size() == vol) out += '.';
  return out;
}

std::string joinAll(const std::vector<std::string>& parts) {
  std::string s;
  bool any = false;
  for (const auto& p : parts) {
    if (p.empty()) continue;
    if (any) s += sep;
    s += p;
    any = true;
  }
  // clean would turn an all-empty join into ".", hence the flag.
  return any ? clean(s) : std::string();
}

std::string join(std::initializer_list<std::string_view> parts) {
  std::vector<std::string> v;
  for (auto p : parts) v.emplace_back(p);
  return joinAll(v);
}

// The cut keeps the last separator, so "/a" gives "/" and a root gives itself, which is where
// mkdirAll stops climbing. A path without separators gives ".".
std::string dirOf(std::string_view path) {
  size_t k = path.size();
  while (k > 0 && !isSep(path[k - 1])) k--;
  if (windows && k == 0 && path.size() >= 2 && path[1] == ':') k = 2;
  return clean(path.substr(0, k));
}

// Trailing separators go first, so "a/b/" gives "b"; a path of separators alone gives one
// separator.
std::string baseOf(std::string_view path) {
  while (path.size() > 1 && isSep(path.back())) path.remove_suffix(1);
  if (path.empty()) return ".";
  size_t k = path.size();
  while (k > 0 && !isSep(path[k - 1])) k--;
  std::string_view b = path.substr(k);
  if (b.empty()) return std::string(1, sep);
  return std::string(b);
}

void removeTree(const std::string& path) {
  // A stack of its own rather than recursion: a folder may be as deep as its paths are long.
  struct Step {
    std::string path;
    bool emptied = false;  // its entries are on the stack above it, or gone
  };
  std::vector<Step> todo{{path}};
  while (!todo.empty()) {
    if (todo.back().emptied) {
      removeDir(todo.back().path);
      todo.pop_back();
      continue;
    }
    std::string p = todo.back().path;
    switch (pathKind(p)) {
      case PathKind::dir:
        todo.back().emptied = true;
        for (const auto& e : listDir(p)) todo.push_back({join({p, e.name})});
        continue;
      // On Windows a link to a folder (a junction) goes as a folder does, without what it
      // leads to.
      case PathKind::link:
        removeFile(p);
        removeDir(p);
        break;
      case PathKind::file: removeFile(p); break;
      case PathKind::none: break;
    }
    todo.pop_back();
  }
}

}  // namespace os

namespace {

// A new file next to the name, with a random part, never an existing one.
Result<os::OutFile> createUnique(const std::string& before, const std::string& after,
                                 unsigned mode) {
  std::random_device rd;
  Error last = errorOf("no free name");
  for (int tries = 0; tries < 100; tries++) {
    auto f = os::createNew(before + text::strf("%08x%08x", rd(), rd()) + after, mode);
    if (f) return f;
    last = f.error();
    // Only a taken name is worth another try; a missing folder or a full disk would fail the same
    // way each time.
    if (last.kind != Error::exists) break;
  }
  return fail(last);
}

}  // namespace

namespace os {

Result<OutFile> createTemp(const std::string& dir, const std::string& prefix,
                           const std::string& suffix) {
  return createUnique(join({dir, prefix}), suffix, 0600);
}

}  // namespace os

namespace {

// The error of a step on the temporary file, told of the file it stands for: the user never
// saw the temporary name, and it is gone by the time they read the message.
Error ofTarget(Error e, const std::string& path) {
  size_t at = e.msg.find(path + ".tmp");
  if (at == std::string::npos) return e;
  // The search starts past the path, so a ": " inside the path itself cannot end the cut early.
  // "write /a/x.tmp01ab: reason" becomes "write /a/x: reason".
  size_t end = e.msg.find(": ", at + path.size());
  if (end == std::string::npos) end = e.msg.size();
  e.msg.replace(at, end - at, path);
  return e;
}

}  // namespace

namespace os {

Status writeFileAtomic(const std::string& path, std::string_view data, unsigned mode) {
  auto f = createUnique(path + ".tmp", "", mode);
  if (!f) return fail(ofTarget(f.error(), path));
  std::string tmp = f->path();
  Status st = f->write(data);
  // The data must reach the disk before the rename, or a crash could leave the target's name on
  // incomplete contents.
  if (st) st = f->sync();
  // The file is closed even after a failed write, but the first error is the one reported.
  if (Status c = f->close(); st && !c) st = c;
  if (st) st = replaceFile(tmp, path);
  if (!st) {
    removeFile(tmp);
    return fail(ofTarget(st.error(), path));
  }
  return st;
}

bool deviceName(std::string_view name) {
  static const char* const devices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  // Only the part before the first dot counts: "nul.tar.gz" is checked as "NUL".
  std::string stem(name.substr(0, name.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const char* d : devices)
    if (stem == d) return true;
  return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) &&
         stem[3] >= '0' && stem[3] <= '9';
}

bool plainEverywhere(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // Unsigned, so that UTF-8 bytes from 0x80 up do not count as control characters.
  for (unsigned char c : name)
    if (c == '/' || c == '\\' || c == ':' || c < 0x20 || c == 0x7f) return false;
  return !deviceName(name);
}

bool plainNames(std::string_view rel, bool windowsRules) {
  if (!windowsRules) return true;
  size_t i = 0;
  while (i < rel.size()) {
    size_t j = i;
    while (j < rel.size() && !isSep(rel[j])) j++;
    std::string_view name = rel.substr(i, j - i);
    if (name.find(':') != std::string_view::npos || deviceName(name)) return false;
    i = j + 1;
  }
  return true;
}

std::string rfc3339(std::time_t t) {
  std::tm tm = localTime(t);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  long off = utcOffset(t);
  if (off == 0) return std::string(buf) + "Z";
  char sign = off < 0 ? '-' : '+';
  if (off < 0) off = -off;
  // An offset of -12600 seconds gives "-03:30": 12600 / 3600 is 3, and 210 % 60 is 30.
  return std::string(buf) + text::strf("%c%02ld:%02ld", sign, off / 3600, off / 60 % 60);
}

}  // namespace os

}  // namespace brasken
