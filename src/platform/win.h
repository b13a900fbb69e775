// The one way into <windows.h>, and the UTF-8 / UTF-16 conversions used at every Win32 call.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <string_view>

namespace brasken {

namespace os {

std::wstring widen(std::string_view s);
std::string narrow(std::wstring_view w);
// A UTF-8 path as Win32's file calls take it: long absolute paths in their literal "\\?\" form.
std::wstring wpath(const std::string& path);
// Whether a reparse point of this tag leads elsewhere (a symbolic link or a junction).
bool linkReparseTag(unsigned long tag);
// The system's message for an error code, without the trailing line end.
std::string winErrorText(DWORD code);

}  // namespace os

// A COM interface pointer, released on every path.
template <class T>
struct Com {
  T* p = nullptr;
  Com() = default;
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  ~Com() {
    if (p) p->Release();
  }
  T* operator->() const { return p; }
};

// Owner of a kernel HANDLE: closed on every path.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle(Handle&& o) noexcept : h_(o.release()) {}
  Handle& operator=(Handle&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  ~Handle() { reset(); }
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
  HANDLE release() {
    HANDLE h = h_;
    h_ = nullptr;
    return h;
  }
  void reset(HANDLE h = nullptr) {
    if (valid()) CloseHandle(h_);
    h_ = h;
  }

 private:
  HANDLE h_ = nullptr;
};

}  // namespace brasken
