// The portable helpers of the desktop forms: extensions, slugs, desktop entry quoting, and
// which addresses go to the browser.
#include "platform/desktop.h"

#include "base/text.h"

namespace brasken {

namespace desktop {

// Nothing waits or reports: the system's handler shows its own failures.
void open(const std::string& target) { (void)openCommand(target).Spawn(); }

std::string extension(const std::string& path) {
  for (size_t i = path.size(); i > 0; i--) {
    char c = path[i - 1];
    if (c == '/' || c == '\\') return "";
    if (c == '.') return path.substr(i - 1);
  }
  return "";
}

std::string slug(const std::string& s) {
  // Every run of anything but a-z and 0-9 after lowering becomes one "-"; a byte that is not
  // UTF-8 counts as U+FFFD, never as a letter.
  std::string lowered = text::lower(s), out;
  for (size_t i = 0; i < lowered.size();) {
    text::Rune r = text::decodeRune(lowered, i);
    bool keep = (r.r >= 'a' && r.r <= 'z') || (r.r >= '0' && r.r <= '9');
    if (keep) {
      out += static_cast<char>(r.r);
    } else if (out.empty() || out.back() != '-') {
      out += '-';
    }
    i += r.len;
  }
  size_t b = out.find_first_not_of('-');
  if (b == std::string::npos) return "";
  size_t e = out.find_last_not_of('-');
  return out.substr(b, e - b + 1);
}

std::string entryString(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::string execQuote(const std::string& path) {
  // Inside a quoted argument, the quote, backquote, dollar and backslash are escaped with a
  // backslash; a percent sign would start a field code. The whole value then gets the escapes
  // of every desktop entry string, which double those backslashes once more.
  std::string q = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') q += '\\';
    if (c == '%') q += '%';
    q += c;
  }
  q += '"';
  return entryString(q);
}

bool isWebAddress(const std::string& s) {
  return text::startsWith(text::lower(s.substr(0, 8)), "https://") ||
         text::startsWith(text::lower(s.substr(0, 7)), "http://");
}

}  // namespace desktop

}  // namespace brasken
