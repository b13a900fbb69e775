// Windows: the window's UI Automation provider and its MSAA object, called in this process as
// a client's calls arrive (Wine stubs the client side's patterns, so they are called here).
#include <gtest/gtest.h>

#include "access_fixture.h"
#include "platform/access.h"
#include "platform/uia_windows.h"
#include "platform/win.h"
#include "testutil.h"

// After win.h, which sets what <windows.h> sees.
#include <oleacc.h>
#include <uiautomationclient.h>
#include <uiautomationcore.h>

namespace brasken {

namespace access {

namespace {

// The start screen and a few more kinds, as a frame tells them.
std::vector<Node> frame() {
  std::vector<Node> ns = {node(Kind::heading, "1", "Marrow Vale"),
                          node(Kind::button, "Choose what to build", "Choose what to build"),
                          node(Kind::checkBox, "web", "Also for the browser"),
                          node(Kind::progressBar, "progress", "Progress"),
                          node(Kind::textArea, "out", "Output of the setup"),
                          node(Kind::list, "games", "1 game"),
                          node(Kind::listItem, "q/deep", "Deep Halls", 5),
                          node(Kind::button, "off", "Build")};
  ns[0].level = 1;
  for (int i : {1, 2, 6, 7}) ns[static_cast<size_t>(i)].states = focusable;
  for (int i : {1, 2, 6}) ns[static_cast<size_t>(i)].hit = i;
  ns[1].states |= focused;
  ns[2].states |= checked;
  ns[3].value = 25;
  ns[3].high = 100;
  ns[3].valueText = "Step 2 of 5, 25%";
  ns[4].text = "[1/5] Checking\n";
  ns[6].states |= selected;
  ns[7].states |= disabled;
  return ns;
}

std::string text(BSTR b) {
  std::string s = b ? os::narrow(std::wstring_view(b, SysStringLen(b))) : "";
  SysFreeString(b);
  return s;
}

std::string nameOf(IRawElementProviderFragment* f) {
  IRawElementProviderSimple* s = nullptr;
  EXPECT_EQ(f->QueryInterface(IID_IRawElementProviderSimple, reinterpret_cast<void**>(&s)), S_OK);
  VARIANT v;
  EXPECT_EQ(s->GetPropertyValue(UIA_NamePropertyId, &v), S_OK);
  s->Release();
  return v.vt == VT_BSTR ? text(v.bstrVal) : "";
}

// A hidden window of SDL's class, which the bridge finds among its thread's windows: SDL's own
// needs a display, which the unit tests under Wine run without.
struct Window {
  SDL_Window* w = nullptr;  // what the bridge is handed; the Windows form finds the window itself
  HWND hwnd = nullptr;
  Window() {
    WNDCLASSW c{};
    c.lpfnWndProc = DefWindowProcW;
    c.hInstance = GetModuleHandleW(nullptr);
    c.lpszClassName = L"SDL_app";
    RegisterClassW(&c);
    hwnd = CreateWindowExW(0, L"SDL_app", L"Marrow Vale", WS_OVERLAPPEDWINDOW, 0, 0, 900, 580,
                           nullptr, nullptr, c.hInstance, nullptr);
    w = reinterpret_cast<SDL_Window*>(hwnd);
  }
  ~Window() {
    if (hwnd) DestroyWindow(hwnd);
  }
};

}  // namespace

TEST(AccessWindows, TheProviderReadsAndDrivesTheTree) {
  Window win;
  if (!win.hwnd && underWine())
    GTEST_SKIP() << "Wine makes windows only with an X server, which the unit tests run without; "
                    "windows_access runs this test with one";
  ASSERT_NE(win.hwnd, nullptr) << GetLastError();
  int told = 0;
  Bridge b;
  b.start(win.w, "Marrow Vale", [&] {
    told++;
    b.update(frame(), 0);
  });
  EXPECT_FALSE(b.listening());
  // UI Automation's first question tells the frame at once.
  (void)SendMessageW(win.hwnd, WM_GETOBJECT, 0, static_cast<LPARAM>(-25));
  EXPECT_EQ(told, 1);
  EXPECT_TRUE(b.listening());

  auto* root = static_cast<IRawElementProviderSimple*>(b.systemRoot());
  ASSERT_NE(root, nullptr);
  VARIANT v;
  ASSERT_EQ(root->GetPropertyValue(UIA_ControlTypePropertyId, &v), S_OK);
  EXPECT_EQ(v.lVal, 50032);  // a window
  IRawElementProviderSimple* host = nullptr;
  EXPECT_EQ(root->get_HostRawElementProvider(&host), S_OK);
  EXPECT_NE(host, nullptr);
  if (host) host->Release();

  // The window's children in the frame's order, the list's item under the list.
  IRawElementProviderFragment* f = nullptr;
  ASSERT_EQ(root->QueryInterface(IID_IRawElementProviderFragment, reinterpret_cast<void**>(&f)),
            S_OK);
  std::vector<std::string> names;
  std::vector<IRawElementProviderFragment*> kids;
  IRawElementProviderFragment* at = nullptr;
  ASSERT_EQ(f->Navigate(NavigateDirection_FirstChild, &at), S_OK);
  while (at) {
    names.push_back(nameOf(at));
    kids.push_back(at);
    IRawElementProviderFragment* next = nullptr;
    ASSERT_EQ(at->Navigate(NavigateDirection_NextSibling, &next), S_OK);
    at = next;
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{"Marrow Vale", "Choose what to build", "Also for the browser",
                                      "Progress", "Output of the setup", "1 game", "Build"}));
  ASSERT_EQ(kids.size(), 7u);
  IRawElementProviderFragment* item = nullptr;
  ASSERT_EQ(kids[5]->Navigate(NavigateDirection_FirstChild, &item), S_OK);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(nameOf(item), "Deep Halls");
  IRawElementProviderFragment* up = nullptr;
  ASSERT_EQ(item->Navigate(NavigateDirection_Parent, &up), S_OK);
  EXPECT_EQ(up, kids[5]);  // one object per node
  if (up) up->Release();

  // Boxes on the screen; the focus; properties of each kind.
  UiaRect r{};
  ASSERT_EQ(kids[1]->get_BoundingRectangle(&r), S_OK);
  POINT o{0, 0};
  ClientToScreen(win.hwnd, &o);
  EXPECT_EQ(r.left, o.x + 10);
  EXPECT_EQ(r.width, 100);
  IRawElementProviderFragmentRoot* fr = nullptr;
  ASSERT_EQ(
      root->QueryInterface(IID_IRawElementProviderFragmentRoot, reinterpret_cast<void**>(&fr)),
      S_OK);
  IRawElementProviderFragment* focus = nullptr;
  ASSERT_EQ(fr->GetFocus(&focus), S_OK);
  EXPECT_EQ(focus, kids[1]);
  if (focus) focus->Release();
  fr->Release();

  auto pattern = [&](IRawElementProviderFragment* e, PATTERNID id) {
    IRawElementProviderSimple* s = nullptr;
    e->QueryInterface(IID_IRawElementProviderSimple, reinterpret_cast<void**>(&s));
    IUnknown* p = nullptr;
    EXPECT_EQ(s->GetPatternProvider(id, &p), S_OK);
    s->Release();
    return p;
  };
  // A button invokes, a check box toggles: both are asked of the UI thread, as a click.
  auto* invoke = static_cast<uia::IInvokeProvider*>(pattern(kids[1], UIA_InvokePatternId));
  ASSERT_NE(invoke, nullptr);
  EXPECT_EQ(invoke->Invoke(), S_OK);
  invoke->Release();
  auto* toggle = static_cast<uia::IToggleProvider*>(pattern(kids[2], UIA_TogglePatternId));
  ASSERT_NE(toggle, nullptr);
  int state = -1;
  EXPECT_EQ(toggle->get_ToggleState(&state), S_OK);
  EXPECT_EQ(state, 1);
  EXPECT_EQ(toggle->Toggle(), S_OK);
  toggle->Release();
  EXPECT_EQ(pattern(kids[1], UIA_TogglePatternId), nullptr) << "a button does not toggle";
  // A disabled button is not invoked.
  auto* off = static_cast<uia::IInvokeProvider*>(pattern(kids[6], UIA_InvokePatternId));
  ASSERT_NE(off, nullptr);
  EXPECT_NE(off->Invoke(), S_OK);
  off->Release();
  auto* range = static_cast<uia::IRangeValueProvider*>(pattern(kids[3], UIA_RangeValuePatternId));
  ASSERT_NE(range, nullptr);
  double value = 0, high = 0;
  EXPECT_EQ(range->get_Value(&value), S_OK);
  EXPECT_EQ(range->get_Maximum(&high), S_OK);
  EXPECT_EQ(value, 25);
  EXPECT_EQ(high, 100);
  range->Release();
  auto* bar = static_cast<uia::IValueProvider*>(pattern(kids[3], UIA_ValuePatternId));
  BSTR said = nullptr;
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->get_Value(&said), S_OK);
  EXPECT_EQ(text(said), "Step 2 of 5, 25%");
  bar->Release();
  auto* panel = static_cast<uia::IValueProvider*>(pattern(kids[4], UIA_ValuePatternId));
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->get_Value(&said), S_OK);
  EXPECT_EQ(text(said), "[1/5] Checking\n");
  panel->Release();
  auto* sel = static_cast<uia::ISelectionItemProvider*>(pattern(item, UIA_SelectionItemPatternId));
  ASSERT_NE(sel, nullptr);
  BOOL isSelected = FALSE;
  EXPECT_EQ(sel->get_IsSelected(&isSelected), S_OK);
  EXPECT_TRUE(isSelected);
  EXPECT_EQ(sel->Select(), S_OK);
  sel->Release();

  std::vector<Request> asked = b.requests();
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].act, Act::press);
  EXPECT_EQ(b.tree().find(asked[0].id), 1);
  EXPECT_EQ(b.tree().find(asked[1].id), 2);
  EXPECT_EQ(asked[2].act, Act::focus);
  EXPECT_EQ(b.tree().find(asked[2].id), 6);

  // A node that leaves the tree is unavailable to whoever still holds it; the others are not.
  std::vector<Node> less = frame();
  less.erase(less.begin() + 2);
  b.update(less, 0);
  EXPECT_NE(nameOf(kids[0]), "");
  IRawElementProviderSimple* gone = nullptr;
  kids[2]->QueryInterface(IID_IRawElementProviderSimple, reinterpret_cast<void**>(&gone));
  ASSERT_NE(gone, nullptr);
  EXPECT_NE(gone->GetPropertyValue(UIA_NamePropertyId, &v), S_OK);
  gone->Release();
  // Its runtime id still answers: UI Automation finds by it what to disconnect.
  SAFEARRAY* id = nullptr;
  EXPECT_EQ(kids[2]->GetRuntimeId(&id), S_OK);
  EXPECT_NE(id, nullptr);
  if (id) SafeArrayDestroy(id);

  item->Release();
  for (auto* k : kids) k->Release();
  f->Release();
  root->Release();
}

TEST(AccessWindows, TheClientObjectForMsaa) {
  Window win;
  if (!win.hwnd && underWine())
    GTEST_SKIP() << "Wine makes windows only with an X server, which the unit tests run without; "
                    "windows_access runs this test with one";
  ASSERT_NE(win.hwnd, nullptr) << GetLastError();
  Bridge b;
  b.start(win.w, "Marrow Vale", [&] { b.update(frame(), 0); });
  LRESULT r = SendMessageW(win.hwnd, WM_GETOBJECT, 0, static_cast<LPARAM>(OBJID_CLIENT));
  ASSERT_GT(r, 0);
  IAccessible* acc = nullptr;
  ASSERT_EQ(ObjectFromLresult(r, uia::IID_Accessible, 0, reinterpret_cast<void**>(&acc)), S_OK);
  LONG count = 0;
  ASSERT_EQ(acc->get_accChildCount(&count), S_OK);
  EXPECT_EQ(count, 8);
  VARIANT child;
  child.vt = VT_I4;
  std::vector<std::string> names;
  VARIANT role, state;
  LONG buttonId = 0, boxId = 0;
  for (child.lVal = 1; child.lVal <= count; child.lVal++) {
    BSTR n = nullptr;
    ASSERT_EQ(acc->get_accName(child, &n), S_OK);
    names.push_back(text(n));
    ASSERT_EQ(acc->get_accRole(child, &role), S_OK);
    if (role.lVal == ROLE_SYSTEM_PUSHBUTTON && !buttonId) buttonId = child.lVal;
    if (role.lVal == ROLE_SYSTEM_CHECKBUTTON) boxId = child.lVal;
  }
  EXPECT_EQ(names[1], "Choose what to build");
  EXPECT_EQ(names[6], "Deep Halls");
  ASSERT_EQ(buttonId, 2);
  ASSERT_EQ(boxId, 3);
  child.lVal = boxId;
  ASSERT_EQ(acc->get_accState(child, &state), S_OK);
  EXPECT_TRUE(state.lVal & STATE_SYSTEM_CHECKED);
  VARIANT focus;
  ASSERT_EQ(acc->get_accFocus(&focus), S_OK);
  EXPECT_EQ(focus.lVal, buttonId);
  child.lVal = buttonId;
  BSTR action = nullptr;
  EXPECT_EQ(acc->get_accDefaultAction(child, &action), S_OK);
  EXPECT_EQ(text(action), "Press");
  EXPECT_EQ(acc->accDoDefaultAction(child), S_OK);
  child.lVal = 8;  // disabled
  EXPECT_NE(acc->accDoDefaultAction(child), S_OK);
  std::vector<Request> asked = b.requests();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(b.tree().find(asked[0].id), 1);

  // Child ids are places in the frame's order, as MSAA's clients count children: the check box
  // leaves, and the progress bar takes its place.
  std::vector<Node> less = frame();
  less.erase(less.begin() + 2);
  b.update(less, 0);
  ASSERT_EQ(acc->get_accChildCount(&count), S_OK);
  EXPECT_EQ(count, 7);
  child.lVal = boxId;
  BSTR n = nullptr;
  ASSERT_EQ(acc->get_accName(child, &n), S_OK);
  EXPECT_EQ(text(n), "Progress");
  child.lVal = 8;
  EXPECT_NE(acc->get_accName(child, &n), S_OK);
  acc->Release();
}

}  // namespace access

}  // namespace brasken
