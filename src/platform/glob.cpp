// File-name patterns and their expansion.
#include "platform/glob.h"

#include <algorithm>

#include "base/text.h"
#include "platform/os.h"

namespace brasken {

namespace {

bool escapes() { return !windows; }

// Matches one character class at pattern[i] (after "["), against rune c; advances i past "]".
// nullopt when malformed.
std::optional<bool> matchClass(std::string_view p, size_t& i, char32_t c) {
  bool negated = false;
  if (i < p.size() && p[i] == '^') {
    negated = true;
    i++;
  }
  bool matched = false;
  int n = 0;
  for (;;) {
    if (i < p.size() && p[i] == ']' && n > 0) {
      i++;
      break;
    }
    auto one = [&]() -> std::optional<char32_t> {
      if (i >= p.size()) return std::nullopt;
      if (p[i] == '-' || p[i] == ']') return std::nullopt;
      if (p[i] == '\\' && escapes()) {
        i++;
        if (i >= p.size()) return std::nullopt;
      }
      text::Rune r = text::decodeRune(p, i);
      i += r.len;
      return r.r;
    };
    auto lo = one();
    if (!lo) return std::nullopt;
    char32_t hi = *lo;
    if (i < p.size() && p[i] == '-') {
      i++;
      auto h = one();
      if (!h) return std::nullopt;
      hi = *h;
    }
    if (*lo <= c && c <= hi) matched = true;
    n++;
  }
  return matched != negated;
}

// Validates the rest of a pattern after a failed match, so a malformed one is always told.
bool valid(std::string_view p) {
  for (size_t i = 0; i < p.size();) {
    if (p[i] == '[') {
      i++;
      if (!matchClass(p, i, 0)) return false;
    } else if (p[i] == '\\' && escapes()) {
      if (i + 1 >= p.size()) return false;
      i += 2;
    } else {
      i++;
    }
  }
  return true;
}

// A valid pattern against a name, with every way a star can stretch tried: a table of which
// pattern position matches which rest of the name, filled from the end, so the time stays
// pattern length x name length whatever the stars.
bool matchValid(std::string_view pattern, std::string_view name) {
  struct Item {
    char kind;      // '*', '?', '[' or 'c' (one literal byte)
    size_t at = 0;  // '[': where the class begins in the pattern, after the bracket
    char c = 0;
  };
  std::vector<Item> items;
  for (size_t i = 0; i < pattern.size();) {
    char c = pattern[i];
    if (c == '*' || c == '?') {
      items.push_back({c});
      i++;
    } else if (c == '[') {
      size_t k = i + 1;
      items.push_back({'[', k});
      (void)matchClass(pattern, k, 0);  // the pattern is valid: this only finds the class's end
      i = k;
    } else {
      if (c == '\\' && escapes()) c = pattern[++i];
      items.push_back({'c', 0, c});
      i++;
    }
  }
  const size_t n = name.size(), w = n + 1;
  // ok[i * w + j]: items[i..] match name[j..].
  std::vector<char> ok((items.size() + 1) * w, 0);
  ok[items.size() * w + n] = 1;
  for (size_t i = items.size(); i-- > 0;) {
    const Item& it = items[i];
    for (size_t j = n + 1; j-- > 0;) {
      bool m = false;
      if (it.kind == '*') {
        m = ok[(i + 1) * w + j] ||
            (j < n && !os::isSep(name[j]) && ok[i * w + j + text::decodeRune(name, j).len]);
      } else if (j < n) {
        text::Rune r = text::decodeRune(name, j);
        if (it.kind == '?') {
          m = !os::isSep(name[j]) && ok[(i + 1) * w + j + r.len];
        } else if (it.kind == '[') {
          size_t k = it.at;
          auto hit = matchClass(pattern, k, r.r);
          m = hit && *hit && ok[(i + 1) * w + j + r.len];
        } else {
          m = name[j] == it.c && ok[(i + 1) * w + j + 1];
        }
      }
      ok[i * w + j] = m;
    }
  }
  return ok[0];
}

void expand(const std::string& pattern, std::vector<std::string>& out) {
  if (!os::hasMeta(pattern)) {
    std::string p = pattern;
    if (os::isDir(p) || os::fileExists(p)) out.push_back(p);
    return;
  }
  std::string dir = os::dirOf(pattern);
  std::string file = os::baseOf(pattern);
  // dirOf cleans; a pattern without a folder part lists the working folder.
  std::vector<std::string> dirs;
  if (os::hasMeta(dir)) {
    expand(dir, dirs);
  } else {
    dirs.push_back(dir);
  }
  bool noFolder = pattern.find_first_of(windows ? "\\/:" : "/") == std::string::npos;
  for (const auto& d : dirs) {
    if (!os::isDir(d)) continue;
    std::vector<std::string> names;
    for (const auto& e : os::listDir(d)) {
      auto m = os::matchName(file, e.name);
      if (!m) return;  // malformed: no paths at all
      if (*m) names.push_back(e.name);
    }
    std::sort(names.begin(), names.end());
    for (const auto& n : names) out.push_back(noFolder ? n : os::join({d, n}));
  }
}

}  // namespace

namespace os {

bool hasMeta(std::string_view pattern) {
  return pattern.find_first_of(escapes() ? "*?[\\" : "*?[") != std::string_view::npos;
}

Result<bool> matchName(std::string_view pattern, std::string_view name) {
  if (!valid(pattern)) return fail("\"" + std::string(pattern) + "\" is not a file-name pattern");
  return matchValid(pattern, name);
}

std::vector<std::string> glob(const std::string& pattern) {
  if (!valid(pattern)) return {};
  std::vector<std::string> out;
  expand(pattern, out);
  return out;
}

}  // namespace os

}  // namespace brasken
