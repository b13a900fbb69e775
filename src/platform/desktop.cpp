// Launchers: finding them in the build folder, starting them, shortcuts to them, handing files
// and pages to the system, and the folder dialog of the start screen.
#include "platform/desktop.h"

#include <algorithm>
#include <thread>

#include "app/app.h"
#include "base/text.h"
#include "platform/glob.h"
#include "platform/os.h"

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
  std::string lowered = lower(s), out;
  for (size_t i = 0; i < lowered.size();) {
    Rune r = decodeRune(lowered, i);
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
  return startsWith(lower(s.substr(0, 8)), "https://") ||
         startsWith(lower(s.substr(0, 7)), "http://");
}

void App::findLaunchers() {
  launchers.clear();
  std::vector<std::string> exts = windows ? std::vector<std::string>{".cmd", ".lnk", ".bat"}
                                          : std::vector<std::string>{".sh", ".command"};
  for (auto& p : glob(join({repoDir(), m.Play}))) {
    std::string e = lower(extension(p));
    if (std::find(exts.begin(), exts.end(), e) != exts.end()) launchers.push_back(std::move(p));
  }
  std::sort(launchers.begin(), launchers.end());
}

void App::play(const std::string& path) {
  if (auto st = playCommand(path).Spawn(); !st) msg = "Could not start it: " + st.error().msg;
}

void App::desktop() { msg = makeShortcuts(m, launchers); }

void open(const std::string& target) { (void)openCommand(target).Spawn(); }

void App::pickFolder(const std::string& title, std::function<void(std::string)> then) {
  // The dialog is a process of its own; the window stays live while it is open.
  std::thread([this, title, then = std::move(then)] {
    DialogResult r = folderDialog(title);
    if (!r.problem.empty()) {
      queue([this, p = r.problem] { msg = p; });
      return;
    }
    if (!r.chosen) return;
    std::string path(trimSpace(r.out));
    if (path.size() >= 2) {
      while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.pop_back();
    }
    if (path.empty()) return;
    queue([then, path] { then(path); });
  }).detach();
}

void App::chooseGame() {
  pickFolder("The folder " + m.Game.Name + " is installed in", [this](std::string path) {
    if (m.isGame(path)) {
      st.Game = path;
      found = "Chosen by you";
      msg.clear();
    } else {
      msg = "That folder has no " + m.filesText() + ". Pick the one the game is installed in.";
    }
  });
}

void App::chooseRoot() {
  pickFolder("Where to build it", [this](std::string path) {
    st.Root = path;
    findLaunchers();
  });
}
