// The system's side of launchers, shortcuts, opening and the folder dialog; each system's
// forms are in desktop_posix.cpp and desktop_windows.cpp.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "platform/term.h"

namespace brasken {

namespace desktop {

// The command that starts a launcher, in the launcher's folder.
term::Cmd playCommand(const std::string& launcher);
// The command that hands a file, folder or web address to the system's default handler.
term::Cmd openCommand(const std::string& target);
// Hands a file, folder or web address to the system's default handler, without waiting or
// reporting.
void open(const std::string& target);
// Makes shortcuts to every launcher, their files named after repoName (the game repository's
// name) where the system names them; gives the sentence that tells the user where they are.
Result<std::string> makeShortcuts(const std::string& repoName,
                                  const std::vector<std::string>& launchers);
// Shows the system's folder dialog and waits for it to close: what the dialog printed, nothing
// when it was cancelled. An error when there is no dialog program at all, its message a
// sentence for the message line.
Result<std::optional<std::string>> folderDialog(const std::string& title);

// The extension of a path: from the last "." after the last separator, dot included.
std::string extension(const std::string& path);
// The text reduced to lower-case letters, digits and single dashes.
std::string slug(const std::string& s);
// What a desktop entry's Exec key needs to start exactly this file and nothing else.
std::string execQuote(const std::string& path);
// A desktop entry's string value, with its escapes.
std::string entryString(const std::string& s);
// Only web addresses go to the browser from the network's answers.
bool isWebAddress(const std::string& s);

}  // namespace desktop

}  // namespace brasken
