// An MSAA client, as older screen readers are: finds a window by a part of its title, lists
// its client area's children, presses the one named PRESS by its default action, and listens
// out of process to the focus, name and live-region events of the window until it has seen
// every expectation, each "child:NAME" (a child of that name), "focus:NAME" (the focus moved
// to it) or "live:NAME" (a live region said it). Prints what it sees; status 0 once all are.
//   msaa-client TITLE PRESS EXPECTATION...
#include <windows.h>
// After windows.h, which it needs.
#include <oleacc.h>

#include <cstdio>
#include <cwchar>
#include <set>
#include <string>
#include <vector>

namespace {

// liboleacc.a has no IID_IAccessible as data: the name links to an import thunk.
const IID accessibleIid = {
    0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

HWND found = nullptr;
std::wstring wanted;
std::set<std::string> seen;

BOOL CALLBACK look(HWND w, LPARAM) {
  wchar_t t[512];
  GetWindowTextW(w, t, 512);
  if (std::wcsstr(t, wanted.c_str())) {
    found = w;
    return FALSE;
  }
  return TRUE;
}

std::string utf8(const wchar_t* w) {
  if (!w) return "";
  int size = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(size > 0 ? size - 1 : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), size, nullptr, nullptr);
  return s;
}

std::string nameOf(IAccessible* acc, VARIANT child) {
  BSTR n = nullptr;
  if (acc->get_accName(child, &n) != S_OK) return "";
  std::string s = utf8(n);
  SysFreeString(n);
  return s;
}

void CALLBACK heard(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG object, LONG child, DWORD, DWORD) {
  if (hwnd != found || object != OBJID_CLIENT) return;
  IAccessible* acc = nullptr;
  VARIANT c;
  VariantInit(&c);
  if (AccessibleObjectFromEvent(hwnd, object, child, &acc, &c) != S_OK || !acc) return;
  std::string name = nameOf(acc, c);
  acc->Release();
  const char* kind = event == EVENT_OBJECT_FOCUS ? "focus" : event == 0x8019 ? "live" : nullptr;
  if (!kind || name.empty()) return;
  std::string line = std::string(kind) + ":" + name;
  if (seen.insert(line).second) std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// The names of the client area's children, each noted as seen.
std::vector<std::string> children(IAccessible* acc) {
  std::vector<std::string> out;
  LONG count = 0;
  if (acc->get_accChildCount(&count) != S_OK) return out;
  VARIANT c;
  c.vt = VT_I4;
  for (c.lVal = 1; c.lVal <= count; c.lVal++) {
    std::string n = nameOf(acc, c);
    out.push_back(n);
    if (seen.insert("child:" + n).second) std::printf("child:%s\n", n.c_str());
  }
  std::fflush(stdout);
  return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: msaa-client TITLE PRESS EXPECTATION...\n");
    return 2;
  }
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  wanted = argv[1];
  std::string press = utf8(argv[2]);
  std::vector<std::string> expected;
  for (int i = 3; i < argc; i++) expected.push_back(utf8(argv[i]));
  for (int i = 0; i < 100 && !found; i++) {
    EnumWindows(look, 0);
    if (!found) Sleep(100);
  }
  if (!found) {
    std::fprintf(stderr, "msaa-client: no window\n");
    return 1;
  }
  DWORD pid = 0;
  GetWindowThreadProcessId(found, &pid);
  // Listeners first: the window raises what happens only once a client has asked.
  HWINEVENTHOOK focus = SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_FOCUS, nullptr, heard, pid,
                                        0, WINEVENT_OUTOFCONTEXT);
  HWINEVENTHOOK live =
      SetWinEventHook(0x8019, 0x8019, nullptr, heard, pid, 0, WINEVENT_OUTOFCONTEXT);
  IAccessible* acc = nullptr;
  HRESULT hr = AccessibleObjectFromWindow(found, OBJID_CLIENT, accessibleIid,
                                          reinterpret_cast<void**>(&acc));
  if (hr != S_OK || !acc) {
    std::fprintf(stderr, "msaa-client: no client object (%08lx)\n", static_cast<long>(hr));
    return 1;
  }
  bool pressed = false;
  for (int tick = 0; tick < 900; tick++) {  // 90 s
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    std::vector<std::string> names = children(acc);
    if (!pressed) {
      for (size_t i = 0; i < names.size(); i++) {
        if (names[i] != press) continue;
        VARIANT c;
        c.vt = VT_I4;
        c.lVal = static_cast<LONG>(i + 1);
        HRESULT hr = acc->accDoDefaultAction(c);
        std::printf("pressed %s: %s\n", press.c_str(), hr == S_OK ? "ok" : "refused");
        std::fflush(stdout);
        if (hr != S_OK) return 1;
        pressed = true;
      }
    }
    bool all = pressed;
    for (const std::string& e : expected) all = all && seen.count(e);
    if (all) {
      std::printf("all seen\n");
      std::fflush(stdout);
      acc->Release();
      UnhookWinEvent(focus);
      UnhookWinEvent(live);
      return 0;
    }
    Sleep(100);
  }
  std::fprintf(stderr, "msaa-client: not everything was seen\n");
  return 1;
}
