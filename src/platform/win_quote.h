// The Windows command-line composition, kept portable so that its rules can be checked on any
// system.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace term {

// The program path followed by args, quoted so that CommandLineToArgvW gives back exactly
// program and args. The program path is only enclosed in quotes (a path holds no quote); each
// argument is escaped by the backslash-and-quote rules of the C runtime's parser.
std::string quoteWindowsArgs(std::string_view program, const std::vector<std::string>& args);

}  // namespace term
