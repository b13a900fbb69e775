// The fatal message box on Windows: no owner window, error icon, OK button.
#include "platform/win.h"

#include "base/i18n.h"
#include "platform/alert.h"

namespace brasken {

namespace diag {

void alert(const std::string& text) {
  MessageBoxW(nullptr, os::widen(text).c_str(), os::widen(i18n::tr("brasken installer")).c_str(),
              16);
}

}  // namespace diag

}  // namespace brasken
