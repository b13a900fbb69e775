// The fatal message box on Windows: no owner window, error icon, OK button.
#include "platform/win.h"

#include "platform/alert.h"

namespace brasken {

void alert(const std::string& text) {
  MessageBoxW(nullptr, widen(text).c_str(), widen("brasken installer").c_str(), 16);
}

}  // namespace brasken
