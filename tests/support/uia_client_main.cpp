// A UI Automation client of the flat API, the part of it that Wine serves: finds a window by a
// part of its title and prints its tree, one element a line, indented by its depth: its control
// type's id and its name.
//   uia-client TITLE
#include <windows.h>
// After windows.h, which it needs.
#include <oleauto.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>

namespace {

using Node = void*;  // HUIANODE
enum { namePropertyId = 30005, controlTypePropertyId = 30003 };
struct Condition {
  int type;  // ConditionType_True = 0
};
struct CacheRequest {
  Condition* view;
  int scope;  // TreeScope_Element = 1
  int* properties;
  int propertyCount;
  int* patterns;
  int patternCount;
  int mode;  // AutomationElementMode_Full = 1
};

// uiautomationcore.dll's flat client functions; mingw-w64 has no import library for it.
HRESULT(WINAPI* nodeFromHandle)(HWND, Node*);
HRESULT(WINAPI* getProperty)(Node, int, VARIANT*);
HRESULT(WINAPI* navigate)(Node, int, Condition*, CacheRequest*, SAFEARRAY**, BSTR*);
BOOL(WINAPI* release)(Node);

HWND found = nullptr;
std::wstring wanted;

BOOL CALLBACK look(HWND w, LPARAM) {
  wchar_t t[512];
  GetWindowTextW(w, t, 512);
  if (std::wcsstr(t, wanted.c_str())) {
    found = w;
    return FALSE;
  }
  return TRUE;
}

std::string utf8(const wchar_t* w, int n) {
  int size = WideCharToMultiByte(CP_UTF8, 0, w, n, nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, n, s.data(), size, nullptr, nullptr);
  return s;
}

// The node that navigation from n in direction dir reaches, or null.
Node go(Node n, int dir) {
  Condition all{0};
  CacheRequest req{&all, 1, nullptr, 0, nullptr, 0, 1};
  SAFEARRAY* data = nullptr;
  BSTR shape = nullptr;
  if (FAILED(navigate(n, dir, &all, &req, &data, &shape)) || !data) return nullptr;
  Node out = nullptr;
  VARIANT v;
  VariantInit(&v);
  LONG at[2] = {0, 0};
  // The node heads the row of its requested data: an interface, or under Wine the handle as a
  // number, whose reference passes to the caller.
  if (SUCCEEDED(SafeArrayGetElement(data, at, &v))) {
    if (v.vt == VT_UNKNOWN && v.punkVal) {
      v.punkVal->AddRef();  // ours, beyond the array's
      out = v.punkVal;
    } else if (v.vt == VT_I8) {
      out = reinterpret_cast<Node>(static_cast<intptr_t>(v.llVal));
    }
  }
  VariantClear(&v);
  SafeArrayDestroy(data);
  SysFreeString(shape);
  return out;
}

void print(Node n, int depth) {
  VARIANT name, type;
  VariantInit(&name);
  VariantInit(&type);
  getProperty(n, namePropertyId, &name);
  getProperty(n, controlTypePropertyId, &type);
  std::string s = name.vt == VT_BSTR && name.bstrVal
                      ? utf8(name.bstrVal, static_cast<int>(SysStringLen(name.bstrVal)))
                      : "";
  std::printf("%*s%ld %s\n", depth * 2, "", type.vt == VT_I4 ? type.lVal : 0L, s.c_str());
  VariantClear(&name);
  for (Node c = go(n, 3 /* first child */); c;) {
    print(c, depth + 1);
    Node next = go(c, 1 /* next sibling */);
    release(c);
    c = next;
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: uia-client TITLE\n");
    return 2;
  }
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  HMODULE m = LoadLibraryW(L"uiautomationcore.dll");
  if (!m) return 1;
  nodeFromHandle = reinterpret_cast<decltype(nodeFromHandle)>(
      reinterpret_cast<void*>(GetProcAddress(m, "UiaNodeFromHandle")));
  getProperty = reinterpret_cast<decltype(getProperty)>(
      reinterpret_cast<void*>(GetProcAddress(m, "UiaGetPropertyValue")));
  navigate = reinterpret_cast<decltype(navigate)>(
      reinterpret_cast<void*>(GetProcAddress(m, "UiaNavigate")));
  release = reinterpret_cast<decltype(release)>(
      reinterpret_cast<void*>(GetProcAddress(m, "UiaNodeRelease")));
  if (!nodeFromHandle || !getProperty || !navigate || !release) {
    std::fprintf(stderr, "uia-client: the flat client API is missing\n");
    return 1;
  }
  wanted = argv[1];
  for (int i = 0; i < 100 && !found; i++) {
    EnumWindows(look, 0);
    if (!found) Sleep(100);
  }
  if (!found) {
    std::fprintf(stderr, "uia-client: no window\n");
    return 1;
  }
  Node root = nullptr;
  if (FAILED(nodeFromHandle(found, &root)) || !root) {
    std::fprintf(stderr, "uia-client: no node for the window\n");
    return 1;
  }
  print(root, 0);
  release(root);
  std::fflush(stdout);
  return 0;
}
