// File-name patterns and their expansion.
#include "glob.h"

#include <algorithm>

#include "os.h"
#include "text.h"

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
      Rune r = decodeRune(p, i);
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

std::optional<bool> matchAt(std::string_view p, size_t pi, std::string_view s, size_t si) {
  while (pi < p.size()) {
    char c = p[pi];
    if (c == '*') {
      while (pi < p.size() && p[pi] == '*') pi++;
      if (pi == p.size()) {
        // A trailing star takes the rest, unless a separator follows.
        for (size_t k = si; k < s.size(); k++)
          if (isSep(s[k])) return false;
        return true;
      }
      for (size_t k = si;; ) {
        auto m = matchAt(p, pi, s, k);
        if (!m) return std::nullopt;
        if (*m) return true;
        if (k >= s.size() || isSep(s[k])) return valid(p.substr(pi)) ? std::optional(false) : std::nullopt;
        k += decodeRune(s, k).len;
      }
    }
    if (c == '?') {
      if (si >= s.size() || isSep(s[si])) return valid(p.substr(pi + 1)) ? std::optional(false) : std::nullopt;
      si += decodeRune(s, si).len;
      pi++;
      continue;
    }
    if (c == '[') {
      size_t k = pi + 1;
      if (si >= s.size()) {
        if (!matchClass(p, k, 0)) return std::nullopt;
        return valid(p.substr(k)) ? std::optional(false) : std::nullopt;
      }
      Rune r = decodeRune(s, si);
      auto m = matchClass(p, k, r.r);
      if (!m) return std::nullopt;
      if (!*m || isSep(s[si])) return valid(p.substr(k)) ? std::optional(false) : std::nullopt;
      si += r.len;
      pi = k;
      continue;
    }
    if (c == '\\' && escapes()) {
      pi++;
      if (pi >= p.size()) return std::nullopt;
      c = p[pi];
    }
    if (si >= s.size() || s[si] != c) return valid(p.substr(pi + 1)) ? std::optional(false) : std::nullopt;
    si++;
    pi++;
  }
  return si == s.size();
}

void expand(const std::string& pattern, std::vector<std::string>& out) {
  if (!hasMeta(pattern)) {
    std::string p = pattern;
    if (isDir(p) || fileExists(p)) out.push_back(p);
    return;
  }
  std::string dir = dirOf(pattern);
  std::string file = baseOf(pattern);
  // dirOf cleans; a pattern without a folder part lists the working folder.
  std::vector<std::string> dirs;
  if (hasMeta(dir)) {
    expand(dir, dirs);
  } else {
    dirs.push_back(dir);
  }
  bool noFolder = pattern.find_first_of(windows ? "\\/:" : "/") == std::string::npos;
  for (const auto& d : dirs) {
    if (!isDir(d)) continue;
    std::vector<std::string> names;
    for (const auto& e : listDir(d)) {
      auto m = matchName(file, e.name);
      if (!m) return;  // malformed: no paths at all
      if (*m) names.push_back(e.name);
    }
    std::sort(names.begin(), names.end());
    for (const auto& n : names) out.push_back(noFolder ? n : join({d, n}));
  }
}

}  // namespace

bool hasMeta(std::string_view pattern) {
  return pattern.find_first_of(escapes() ? "*?[\\" : "*?[") != std::string_view::npos;
}

std::optional<bool> matchName(std::string_view pattern, std::string_view name) {
  if (!valid(pattern)) return std::nullopt;
  return matchAt(pattern, 0, name, 0);
}

std::vector<std::string> glob(const std::string& pattern) {
  if (!valid(pattern)) return {};
  std::vector<std::string> out;
  expand(pattern, out);
  return out;
}
