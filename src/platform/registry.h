// The Windows registry, read only: string values under HKEY_LOCAL_MACHINE and
// HKEY_CURRENT_USER.
#pragma once

#include <string>

#include "base/error.h"

namespace brasken {

namespace os {

// The text of a registry value path such as "HKLM\Software\Maker\Game\path"; an error when
// the value cannot be read as text, and on systems without a registry.
Result<std::string> regValue(const std::string& path);

}  // namespace os

}  // namespace brasken
