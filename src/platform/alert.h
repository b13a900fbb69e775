// The message box of the fatal-error path, titled "brasken installer" (alert_windows.cpp /
// alert_posix.cpp).
#pragma once

#include <string>

namespace brasken {

namespace diag {

void alert(const std::string& text);

}  // namespace diag

}  // namespace brasken
