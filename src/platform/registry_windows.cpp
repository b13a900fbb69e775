// Registry reads on Windows.
#include "platform/win.h"

#include <vector>

#include "platform/registry.h"

namespace brasken {

namespace {

// Owner of an opened registry key.
class Key {
 public:
  explicit Key(HKEY k) : k_(k) {}
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key() { RegCloseKey(k_); }
  HKEY get() const { return k_; }

 private:
  HKEY k_;
};

}  // namespace

namespace os {

// Splits the path at its last and first backslash: "HKLM\Software\Maker\Game\path" gives the value
// name "path", the root "HKLM" and the key "Software\Maker\Game". Root names are matched exactly,
// so "hklm" is an error.
Result<std::string> regValue(const std::string& path) {
  size_t last = path.rfind('\\');
  auto unread = [&] { return fail(path + ": no such text value in the registry"); };
  if (last == std::string::npos) return unread();
  std::string keyText = path.substr(0, last);
  std::string valueName = path.substr(last + 1);
  std::string rootName = keyText, keyPath;
  // With no further backslash, as in "HKCU\name", keyPath stays empty and the value is read from
  // the root key itself.
  if (size_t first = keyText.find('\\'); first != std::string::npos) {
    rootName = keyText.substr(0, first);
    keyPath = keyText.substr(first + 1);
  }
  HKEY root;
  if (rootName == "HKLM") {
    root = HKEY_LOCAL_MACHINE;
  } else if (rootName == "HKCU") {
    root = HKEY_CURRENT_USER;
  } else {
    return unread();
  }
  HKEY opened = nullptr;
  if (RegOpenKeyExW(root, widen(keyPath).c_str(), 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS)
    return unread();
  // Owned only once the open has succeeded, so each later return closes the key exactly once.
  Key key(opened);

  std::wstring name = widen(valueName);
  std::vector<BYTE> buf(64);
  DWORD type = 0;
  DWORD size = static_cast<DWORD>(buf.size());
  LSTATUS st = RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, buf.data(), &size);
  // The failed call left the needed byte count in size. This loops because the value may grow
  // again between two calls.
  while (st == ERROR_MORE_DATA) {
    buf.resize(size);
    size = static_cast<DWORD>(buf.size());
    st = RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, buf.data(), &size);
  }
  if (st != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return unread();
  // The stored text, up to its first NUL; environment references are left as stored.
  size_t chars = size / sizeof(wchar_t);
  std::wstring w(reinterpret_cast<const wchar_t*>(buf.data()), chars);
  if (size_t nul = w.find(L'\0'); nul != std::wstring::npos) w.resize(nul);
  return narrow(w);
}

}  // namespace os

}  // namespace brasken
