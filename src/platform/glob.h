// File-name patterns: "*" any run of characters but a separator, "?" one such character,
// "[...]" one character of a class with ranges and "^" negation. Outside Windows a backslash
// escapes the next character; on Windows it is a separator.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace brasken {

namespace os {

// Whether name matches pattern; an error when the pattern is malformed.
Result<bool> matchName(std::string_view pattern, std::string_view name);
bool hasMeta(std::string_view pattern);
// Every existing path that matches pattern (which may hold separators), case-sensitively, in
// byte order within each folder. A malformed pattern gives none.
std::vector<std::string> glob(const std::string& pattern);

}  // namespace os

}  // namespace brasken
