// The Windows command-line composition, kept portable so that its rules can be checked on any
// system.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace brasken {

namespace term {

// The program path followed by args, quoted so that CommandLineToArgvW gives back exactly
// program and args. The program path is only enclosed in quotes (a path holds no quote); each
// argument is escaped by the backslash-and-quote rules of the C runtime's parser.
std::string quoteWindowsArgs(std::string_view program, const std::vector<std::string>& args);

// Whether Windows runs program through cmd, which reads its command line by rules of its own
// (&, |, <, >, ^ and %NAME% outside or inside quotes): cmd itself, or a batch file.
bool runsThroughCmd(std::string_view program);
// The command line that has cmd (at cmdPath) run program with args so that each argument
// reaches the program as it is, by the C runtime's rules (a batch file's %~1 sees the argument
// with those rules' escapes: a trailing backslash doubled, a quote doubled): after cmd's own
// switches (with AutoRun, delayed expansion and extensions fixed), the command after /c or /k goes
// whole in quotes, each argument that needs it quoted as the C runtime reads it, and every % broken
// so that no variable is expanded (in a batch file's own path too). An error for a line end in an
// argument, which cmd cannot take, and for a batch file whose name holds a quote.
Result<std::string> quoteCmdLine(std::string_view cmdPath, std::string_view program,
                                 const std::vector<std::string>& args);

}  // namespace term

}  // namespace brasken
