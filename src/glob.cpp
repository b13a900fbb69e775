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

// Matches a piece of pattern without stars at the start of s; gives what is left of s.
std::optional<std::string_view> matchChunk(std::string_view chunk, std::string_view s) {
  size_t i = 0;
  while (i < chunk.size()) {
    char c = chunk[i];
    if (c == '[') {
      if (s.empty()) return std::nullopt;
      Rune r = decodeRune(s, 0);
      size_t k = i + 1;
      auto m = matchClass(chunk, k, r.r);
      if (!m || !*m) return std::nullopt;
      s.remove_prefix(r.len);
      i = k;
    } else if (c == '?') {
      if (s.empty() || isSep(s[0])) return std::nullopt;
      s.remove_prefix(decodeRune(s, 0).len);
      i++;
    } else {
      if (c == '\\' && escapes()) c = chunk[++i];
      if (s.empty() || s[0] != c) return std::nullopt;
      s.remove_prefix(1);
      i++;
    }
  }
  return s;
}

// A valid pattern against a name. After a star, the leftmost place where the next piece fits
// is taken: that is enough for patterns like these and keeps the time to pattern x name.
bool matchValid(std::string_view pattern, std::string_view name) {
  while (!pattern.empty()) {
    bool star = false;
    while (!pattern.empty() && pattern[0] == '*') {
      pattern.remove_prefix(1);
      star = true;
    }
    size_t i = 0;
    bool inClass = false;
    for (; i < pattern.size(); i++) {
      char c = pattern[i];
      if (c == '\\' && escapes()) {
        i++;
      } else if (c == '[') {
        inClass = true;
      } else if (c == ']') {
        inClass = false;
      } else if (c == '*' && !inClass) {
        break;
      }
    }
    std::string_view chunk = pattern.substr(0, std::min(i, pattern.size()));
    pattern.remove_prefix(chunk.size());
    if (star && chunk.empty()) {
      // A trailing star takes the rest of the name, but never a separator.
      for (char c : name)
        if (isSep(c)) return false;
      return true;
    }
    auto t = matchChunk(chunk, name);
    if (t && (t->empty() || !pattern.empty())) {
      name = *t;
      continue;
    }
    if (!star) return false;
    bool found = false;
    for (size_t k = 0; k < name.size() && !isSep(name[k]);) {
      k += decodeRune(name, k).len;
      auto rest = matchChunk(chunk, name.substr(k));
      if (!rest) continue;
      if (pattern.empty() && !rest->empty()) continue;  // the last piece must end the name
      name = *rest;
      found = true;
      break;
    }
    if (!found) return false;
  }
  return name.empty();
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
  return matchValid(pattern, name);
}

std::vector<std::string> glob(const std::string& pattern) {
  if (!valid(pattern)) return {};
  std::vector<std::string> out;
  expand(pattern, out);
  return out;
}
