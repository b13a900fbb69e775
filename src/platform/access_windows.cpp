// Windows: the tree goes to UI Automation as a provider of fragments (what Narrator and NVDA
// read) and to MSAA as an IAccessible for the window's client area, both from one copy of the
// tree. UI Automation calls its providers on threads of its own, so they read that copy under
// a lock and leave what they are asked to do for the UI thread, as a click would be.
#include "platform/win.h"

#include <ole2.h>
#include <oleacc.h>
#include <uiautomationclient.h>
#include <uiautomationcore.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/i18n.h"
#include "platform/access.h"
#include "platform/uia_windows.h"

namespace brasken {

namespace access {

namespace uia {

// uiautomationcoreapi.h's, which names a parameter "new" and so does not compile as C++.
constexpr HRESULT notEnabled = static_cast<HRESULT>(0x80040200),
                  notAvailable = static_cast<HRESULT>(0x80040201),
                  invalidOperation = static_cast<HRESULT>(0x80131509);
// Put first in a runtime id, this tells UI Automation to append the numbers after it to the id of
// the host window, so an element needs to be unique within this window and not across the desktop.
constexpr int appendRuntimeId = 3;
// The object id that UI Automation sends in WM_GETOBJECT; answer() tells it apart from MSAA's
// OBJID_CLIENT to choose which of the two objects to give.
constexpr LONG rootObjectId = -25;

// These values are UI Automation's own, passed to it as plain ints, so none may be renumbered. Two
// of them are both 2 without a clash, since one is a live setting and the other a kind of
// structure change.
enum : int {
  buttonType = 50000,
  checkBoxType = 50002,
  editType = 50004,
  hyperlinkType = 50005,
  listItemType = 50007,
  listType = 50008,
  progressBarType = 50012,
  textType = 50020,
  windowType = 50032,
  focusChangedEvent = 20005,
  liveRegionChangedEvent = 20024,
  headingLevel1 = 80051,
  liveAssertive = 2,
  childrenInvalidated = 2,
  notificationOther = 4,
  importantMostRecent = 1,
};

// uiautomationcore.dll's functions, found at run time: mingw-w64 has no import library for it,
// and UiaRaiseNotificationEvent is missing from older Windows and from Wine.
struct Api {
  using ReturnProvider = LRESULT(WINAPI*)(HWND, WPARAM, LPARAM, IRawElementProviderSimple*);
  using HostFromHwnd = HRESULT(WINAPI*)(HWND, IRawElementProviderSimple**);
  using RaiseEvent = HRESULT(WINAPI*)(IRawElementProviderSimple*, EVENTID);
  using RaiseProperty = HRESULT(WINAPI*)(IRawElementProviderSimple*, PROPERTYID, VARIANT, VARIANT);
  using RaiseStructure = HRESULT(WINAPI*)(IRawElementProviderSimple*, int, int*, int);
  using RaiseNotification = HRESULT(WINAPI*)(IRawElementProviderSimple*, int, int, BSTR, BSTR);
  using Disconnect = HRESULT(WINAPI*)(IRawElementProviderSimple*);
  // A pointer stays null when the library or the function is not found, so callers test the one
  // they need before calling it.
  ReturnProvider returnProvider = nullptr;
  HostFromHwnd hostFromHwnd = nullptr;
  RaiseEvent raiseEvent = nullptr;
  RaiseProperty raiseProperty = nullptr;
  RaiseStructure raiseStructure = nullptr;
  RaiseNotification raiseNotification = nullptr;
  Disconnect disconnect = nullptr;

  // Resolved once, at the first call; the language makes that first call thread-safe, which
  // matters because providers are called on UI Automation's threads too. The library is not
  // unloaded, so the pointers hold for the life of the process.
  static const Api& get() {
    static const Api api = [] {
      Api a;
      HMODULE m = LoadLibraryW(L"uiautomationcore.dll");
      if (!m) return a;
      auto find = [&](auto& fn, const char* name) {
        // The lambda takes the pointer by reference and casts to that pointer's own type, so each
        // member gets its right signature from its declaration. GetProcAddress gives null for a
        // missing name, and the member then stays null.
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(
            reinterpret_cast<void*>(GetProcAddress(m, name)));
      };
      find(a.returnProvider, "UiaReturnRawElementProvider");
      find(a.hostFromHwnd, "UiaHostProviderFromHwnd");
      find(a.raiseEvent, "UiaRaiseAutomationEvent");
      find(a.raiseProperty, "UiaRaiseAutomationPropertyChangedEvent");
      // Wine (8) exports UiaRaiseStructureChangedEvent as a stub that ends the process when
      // called; where Wine runs the launcher, MSAA's reorder event alone says the tree changed.
      bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
      // Left null under Wine, which makes update() skip this event and go straight on to the MSAA
      // one.
      if (!wine) find(a.raiseStructure, "UiaRaiseStructureChangedEvent");
      find(a.raiseNotification, "UiaRaiseNotificationEvent");
      find(a.disconnect, "UiaDisconnectProvider");
      return a;
    }();
    return api;
  }
};

}  // namespace uia

namespace {

class Element;

// The copy of the tree that the system's threads read, and what they asked for.
struct Shared {
  // Guards the members below. It is not recursive: a method that holds it must not call one that
  // takes it again, such as Element::QueryInterface through kind().
  std::mutex mu;
  HWND hwnd = nullptr;  // null once the bridge is gone: every element is then unavailable
  std::string title;
  Tree tree;
  // The notification that announcements show, after the window's top nodes; 0 while none.
  std::string notice;
  // Filled by the elements' and the client's ask() on whatever thread the question came, emptied
  // by Bridge::requests(); in between nothing is acted on.
  std::vector<Request> asked;
  // One element per id, so that a client asking twice about a node gets the same object. The
  // elements hold this struct by shared_ptr and the map holds them, a cycle that ends when
  // update() or the bridge's destructor takes them out of the map.
  std::unordered_map<uint64_t, Element*> elements;  // each holds a reference of ours

  // Under mu: the node with id, null when it is gone.
  const Node* node(uint64_t id) const {
    // The pointer goes into the tree's own nodes, and update() assigns a whole new tree, so it
    // must not be kept past the lock.
    int i = tree.find(id);
    return i < 0 ? nullptr : &tree.nodes()[static_cast<size_t>(i)];
  }
  // MSAA's child id of a node: its place in the frame's order from 1, as clients count
  // simple children; the notification after the nodes. 0 when it is gone.
  LONG childId(uint64_t id) const {
    // With five nodes the ids run from 1 to 5 and the notification is 6; when a sixth node comes,
    // the notification moves to 7. 0 can mean "gone" because MSAA keeps it for the window itself.
    if (id == ~0ULL) return notice.empty() ? 0 : static_cast<LONG>(tree.nodes().size()) + 1;
    int i = tree.find(id);
    return i < 0 ? 0 : i + 1;
  }
  // Under mu: a screen box of a node's drawing-target box (device pixels are client pixels).
  RECT onScreen(const Box& b) const {
    // The client area's origin is added to the box. With the origin at (100, 50), a box at (10,
    // 20) of 30 by 40 becomes left 110, top 70, right 140, bottom 110. Without a window the origin
    // stays (0, 0).
    POINT o{0, 0};
    if (hwnd) ClientToScreen(hwnd, &o);
    return RECT{o.x + b.x, o.y + b.y, o.x + b.x + b.w, o.y + b.y + b.h};
  }
  // The client area in its own coordinates, from (0, 0); an empty box once the window is gone. It
  // also serves as the notification's place, which has no box of its own.
  Box clientBox() const {
    RECT r{};
    if (hwnd) GetClientRect(hwnd, &r);
    return Box{0, 0, r.right, r.bottom};
  }
};

// The ids that UI Automation and MSAA see for the window itself and for the notification.
constexpr uint64_t rootId = 0, noticeId = ~0ULL;

// Allocated by length, so that a null character inside the text does not cut it short. The caller
// owns the result: it either goes out through a client's out parameter or is freed here with
// SysFreeString or VariantClear.
BSTR bstr(const std::string& s) {
  std::wstring w = os::widen(s);
  return SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
}

// One node of the tree as UI Automation sees it: a fragment of the window's root fragment,
// with the control patterns of its kind.
class Element final : public IRawElementProviderSimple,
                      public IRawElementProviderFragment,
                      public IRawElementProviderFragmentRoot,
                      public uia::IInvokeProvider,
                      public uia::IToggleProvider,
                      public uia::IRangeValueProvider,
                      public uia::IValueProvider,
                      public uia::ISelectionItemProvider,
                      public uia::ISelectionProvider {
 public:
  // refs_ starts at 1, and that first reference is the one the map in Shared holds; of() adds
  // another for its caller.
  Element(std::shared_ptr<Shared> s, uint64_t id) : s_(std::move(s)), id_(id) {}

  // The element of a node, made on first use; under s->mu. A new reference.
  static Element* of(const std::shared_ptr<Shared>& s, uint64_t id) {
    // A second call for the same id finds the first element and only counts one more reference. An
    // id that is not in the tree gets an element too, which then answers that it is not available.
    auto it = s->elements.find(id);
    if (it == s->elements.end()) it = s->elements.emplace(id, new Element(s, id)).first;
    it->second->AddRef();
    return it->second;
  }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // kind() takes the lock for itself, so this method must be called without it. The kind decides
    // which patterns are offered: a check box gives Toggle and not Invoke, a list item gives both
    // Invoke and SelectionItem. Each base has its own pointer inside the object, hence a separate
    // cast for each interface.
    Kind k = kind();
    if (iid == IID_IUnknown || iid == IID_IRawElementProviderSimple)
      *out = static_cast<IRawElementProviderSimple*>(this);
    else if (iid == IID_IRawElementProviderFragment)
      *out = static_cast<IRawElementProviderFragment*>(this);
    else if (iid == IID_IRawElementProviderFragmentRoot && id_ == rootId)
      *out = static_cast<IRawElementProviderFragmentRoot*>(this);
    else if (iid == uia::IID_Invoke && invokes(k))
      *out = static_cast<uia::IInvokeProvider*>(this);
    else if (iid == uia::IID_Toggle && (k == Kind::checkBox || k == Kind::toggleButton))
      *out = static_cast<uia::IToggleProvider*>(this);
    else if (iid == uia::IID_RangeValue && k == Kind::progressBar)
      *out = static_cast<uia::IRangeValueProvider*>(this);
    else if (iid == uia::IID_Value && (k == Kind::textArea || k == Kind::progressBar))
      *out = static_cast<uia::IValueProvider*>(this);
    else if (iid == uia::IID_SelectionItem && k == Kind::listItem)
      *out = static_cast<uia::ISelectionItemProvider*>(this);
    else if (iid == uia::IID_Selection && k == Kind::list)
      *out = static_cast<uia::ISelectionProvider*>(this);
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  // Counted atomically, as clients' references come and go on UI Automation's threads while the
  // map's own is released on the UI thread.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG n = --refs_;
    // The destructor is private, so this is the one way an element ends. While the map still holds
    // its reference the count cannot reach 0, whatever clients release.
    if (n == 0) delete this;
    return n;
  }

  // IRawElementProviderSimple
  HRESULT STDMETHODCALLTYPE get_ProviderOptions(ProviderOptions* out) override {
    // Not UseComThreading: under Wine that deadlocks on the UI thread's first Navigate.
    *out = ProviderOptions_ServerSideProvider;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPatternProvider(PATTERNID pattern, IUnknown** out) override {
    *out = nullptr;
    // The pattern's number is turned into its interface id and QueryInterface does the rest, so
    // that the two ways of asking cannot disagree about what a kind offers.
    const IID* iid = pattern == UIA_InvokePatternId          ? &uia::IID_Invoke
                     : pattern == UIA_TogglePatternId        ? &uia::IID_Toggle
                     : pattern == UIA_RangeValuePatternId    ? &uia::IID_RangeValue
                     : pattern == UIA_ValuePatternId         ? &uia::IID_Value
                     : pattern == UIA_SelectionItemPatternId ? &uia::IID_SelectionItem
                     : pattern == UIA_SelectionPatternId     ? &uia::IID_Selection
                                                             : nullptr;
    // A pattern that is unknown, or that this kind does not have, is no error to UI Automation: it
    // is S_OK with a null provider.
    if (!iid) return S_OK;
    void* p = nullptr;
    if (SUCCEEDED(QueryInterface(*iid, &p))) *out = static_cast<IUnknown*>(p);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPropertyValue(PROPERTYID prop, VARIANT* out) override;
  HRESULT STDMETHODCALLTYPE get_HostRawElementProvider(IRawElementProviderSimple** out) override {
    *out = nullptr;
    HWND hwnd;
    {
      // The handle is copied under the lock and used after it, so that the system function below
      // does not run with the lock held.
      std::lock_guard l(s_->mu);
      hwnd = s_->hwnd;
    }
    // The window's root fragment alone has a host, the system's provider for the window, which
    // adds the frame and the parent. Other elements answer S_OK with null, which marks them as
    // having no window of their own.
    if (id_ != rootId || !hwnd || !uia::Api::get().hostFromHwnd) return S_OK;
    return uia::Api::get().hostFromHwnd(hwnd, out);
  }

  // IRawElementProviderFragment
  HRESULT STDMETHODCALLTYPE Navigate(NavigateDirection dir,
                                     IRawElementProviderFragment** out) override;
  HRESULT STDMETHODCALLTYPE GetRuntimeId(SAFEARRAY** out) override {
    *out = nullptr;
    // The window's own id comes from its host. A node's is its own even once it has left the
    // tree: UI Automation finds the provider to disconnect by it.
    if (id_ == rootId) return S_OK;
    // The 64-bit id is split into two ints with the sign bit cleared. An id of 0x200000005 gives
    // {3, 5, 2}. Neither the lock nor the tree is used, so the answer is the same before and after
    // the node goes.
    int parts[3] = {uia::appendRuntimeId, static_cast<int>(id_ & 0x7fffffff),
                    static_cast<int>((id_ >> 32) & 0x7fffffff)};
    SAFEARRAY* a = SafeArrayCreateVector(VT_I4, 0, 3);
    if (!a) return E_OUTOFMEMORY;
    for (LONG i = 0; i < 3; i++) SafeArrayPutElement(a, &i, &parts[i]);
    *out = a;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_BoundingRectangle(UiaRect* out) override {
    std::lock_guard l(s_->mu);
    // Checked under the same lock as the box is read, so the node cannot go in between the two.
    if (!alive()) return uia::notAvailable;
    RECT r = s_->onScreen(box());
    *out = UiaRect{static_cast<double>(r.left), static_cast<double>(r.top),
                   static_cast<double>(r.right - r.left), static_cast<double>(r.bottom - r.top)};
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetEmbeddedFragmentRoots(SAFEARRAY** out) override {
    *out = nullptr;
    return S_OK;
  }
  // Focus is put in the queue like any other request; the second argument makes ask() test for
  // focusable instead of for an action.
  HRESULT STDMETHODCALLTYPE SetFocus() override { return ask(Act::focus, false); }
  HRESULT STDMETHODCALLTYPE get_FragmentRoot(IRawElementProviderFragmentRoot** out) override {
    std::lock_guard l(s_->mu);
    *out = static_cast<IRawElementProviderFragmentRoot*>(Element::of(s_, rootId));
    return S_OK;
  }

  // IRawElementProviderFragmentRoot
  HRESULT STDMETHODCALLTYPE ElementProviderFromPoint(double x, double y,
                                                     IRawElementProviderFragment** out) override {
    std::lock_guard l(s_->mu);
    *out = nullptr;
    if (!s_->hwnd) return uia::notAvailable;
    // The last node drawn at the point is the one on top, and the innermost.
    uint64_t found = rootId;
    // The loop runs to its end and keeps the last match. The right and bottom edges are left out,
    // so of two boxes side by side only one claims the shared edge. A point on no node gives the
    // window's root.
    for (const Node& n : s_->tree.nodes()) {
      RECT r = s_->onScreen(n.box);
      if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) found = n.id;
    }
    *out = static_cast<IRawElementProviderFragment*>(Element::of(s_, found));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetFocus(IRawElementProviderFragment** out) override {
    std::lock_guard l(s_->mu);
    *out = nullptr;
    // Null with S_OK when no node has the focus, which UI Automation takes to mean that the focus
    // is not inside this fragment.
    for (const Node& n : s_->tree.nodes())
      if (n.states & focused)
        *out = static_cast<IRawElementProviderFragment*>(Element::of(s_, n.id));
    return S_OK;
  }

  // Invoke, Toggle: done on the UI thread's next tick, as a click.
  HRESULT STDMETHODCALLTYPE Invoke() override { return ask(Act::press, true); }
  HRESULT STDMETHODCALLTYPE Toggle() override { return ask(Act::press, true); }
  HRESULT STDMETHODCALLTYPE get_ToggleState(int* out) override {
    std::lock_guard l(s_->mu);
    const Node* n = s_->node(id_);
    if (!n) return uia::notAvailable;
    *out = n->states & checked ? 1 : 0;
    return S_OK;
  }

  // RangeValue and Value: read only.
  HRESULT STDMETHODCALLTYPE SetValue(double) override { return uia::invalidOperation; }
  HRESULT STDMETHODCALLTYPE get_Value(double* out) override { return number(out, &Node::value); }
  // Both patterns ask this question, and this one answer serves them both.
  HRESULT STDMETHODCALLTYPE get_IsReadOnly(BOOL* out) override {
    *out = TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Maximum(double* out) override { return number(out, &Node::high); }
  HRESULT STDMETHODCALLTYPE get_Minimum(double* out) override { return number(out, &Node::low); }
  HRESULT STDMETHODCALLTYPE get_LargeChange(double* out) override {
    *out = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_SmallChange(double* out) override {
    *out = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetValue(LPCWSTR) override { return uia::invalidOperation; }
  // A progress bar gives the text that belongs to its value, while a text area gives its contents;
  // QueryInterface offers this pattern to no other kind.
  HRESULT STDMETHODCALLTYPE get_Value(BSTR* out) override {
    std::lock_guard l(s_->mu);
    const Node* n = s_->node(id_);
    if (!n) return uia::notAvailable;
    *out = bstr(n->kind == Kind::progressBar ? n->valueText : n->text);
    return S_OK;
  }

  // SelectionItem: a game of the picker is selected by taking the focus.
  HRESULT STDMETHODCALLTYPE Select() override { return ask(Act::focus, false); }
  // The list allows one selection at a time, so adding to it is the same request as selecting.
  HRESULT STDMETHODCALLTYPE AddToSelection() override { return ask(Act::focus, false); }
  HRESULT STDMETHODCALLTYPE RemoveFromSelection() override { return uia::invalidOperation; }
  HRESULT STDMETHODCALLTYPE get_IsSelected(BOOL* out) override {
    std::lock_guard l(s_->mu);
    const Node* n = s_->node(id_);
    if (!n) return uia::notAvailable;
    *out = (n->states & selected) ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_SelectionContainer(IRawElementProviderSimple** out) override {
    std::lock_guard l(s_->mu);
    *out = nullptr;
    const Node* n = s_->node(id_);
    if (!n) return uia::notAvailable;
    // The container is the parent node. An item at the top level has parent -1 and gets null with
    // S_OK.
    if (n->parent >= 0)
      *out = static_cast<IRawElementProviderSimple*>(
          Element::of(s_, s_->tree.nodes()[static_cast<size_t>(n->parent)].id));
    return S_OK;
  }

  // Selection, of the list of games.
  HRESULT STDMETHODCALLTYPE GetSelection(SAFEARRAY** out) override {
    std::lock_guard l(s_->mu);
    *out = nullptr;
    // The place in the tree is needed here and not the node, because children() goes by place. A
    // window or notification element has no place and is not available.
    int at = s_->tree.find(id_);
    if (at < 0) return uia::notAvailable;
    // The ids are gathered first because the array's size must be known when it is made. With
    // nothing selected the client gets an array of length 0, not null.
    std::vector<uint64_t> chosen;
    for (size_t i : s_->tree.children(at))
      if (s_->tree.nodes()[i].states & selected) chosen.push_back(s_->tree.nodes()[i].id);
    SAFEARRAY* a = SafeArrayCreateVector(VT_UNKNOWN, 0, static_cast<ULONG>(chosen.size()));
    if (!a) return E_OUTOFMEMORY;
    for (LONG i = 0; i < static_cast<LONG>(chosen.size()); i++) {
      // of() gives a reference and SafeArrayPutElement takes one more for the array, so ours is
      // released at once; otherwise the element would outlive the client's use of it.
      Element* e = Element::of(s_, chosen[static_cast<size_t>(i)]);
      SafeArrayPutElement(a, &i, static_cast<IRawElementProviderSimple*>(e));
      e->Release();  // the array holds its own
    }
    *out = a;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CanSelectMultiple(BOOL* out) override {
    *out = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsSelectionRequired(BOOL* out) override {
    *out = FALSE;
    return S_OK;
  }

 private:
  ~Element() = default;

  // Check boxes and toggle buttons are left out because they offer Toggle for the same press.
  static bool invokes(Kind k) {
    return k == Kind::button || k == Kind::link || k == Kind::listItem;
  }
  // Under s_->mu.
  bool alive() const {
    // The handle is tested first: once the bridge's destructor has cleared it, no element counts
    // as alive, although the tree's copy may still hold its node.
    if (!s_->hwnd) return false;
    if (id_ == rootId) return true;
    return id_ == noticeId ? !s_->notice.empty() : s_->node(id_) != nullptr;
  }
  Box box() const {
    if (id_ == rootId || id_ == noticeId) return s_->clientBox();
    const Node* n = s_->node(id_);
    return n ? n->box : Box{};
  }
  // The window, the notification and nodes that are gone are not in the tree, so they count as
  // Kind::window, for which QueryInterface offers none of the control patterns. Takes the lock, so
  // the caller must not hold it.
  Kind kind() {
    std::lock_guard l(s_->mu);
    const Node* n = s_->node(id_);
    return n ? n->kind : Kind::window;
  }
  // One body for value, low and high: the caller names the member, and it is read under the lock
  // from the node as it is now.
  HRESULT number(double* out, double Node::*field) {
    std::lock_guard l(s_->mu);
    const Node* n = s_->node(id_);
    if (!n) return uia::notAvailable;
    *out = n->*field;
    return S_OK;
  }
  // Nothing is done here, as the call may be on any thread: the request waits for the UI thread to
  // take it through Bridge::requests(). S_OK therefore means accepted, not done. The window and
  // the notification have no node and answer notAvailable.
  HRESULT ask(Act act, bool acts) {
    std::lock_guard l(s_->mu);
    const Node* n = s_->node(id_);
    if (!n || !s_->hwnd) return uia::notAvailable;
    if (acts ? !n->acts() : !(n->states & focusable)) return uia::notEnabled;
    s_->asked.push_back(Request{id_, act});
    return S_OK;
  }
  // Under s_->mu: the ids of the children of the node at (-1: the window), in order.
  std::vector<uint64_t> kids(int at) const {
    // The notification comes last among the window's children, the same place that childId() gives
    // it, so both interfaces show one order.
    std::vector<uint64_t> out;
    for (size_t i : s_->tree.children(at)) out.push_back(s_->tree.nodes()[i].id);
    if (at < 0 && !s_->notice.empty()) out.push_back(noticeId);
    return out;
  }

  std::shared_ptr<Shared> s_;
  uint64_t id_;
  std::atomic<ULONG> refs_{1};
};

// An unknown property, or one that does not suit the node's kind, leaves the VARIANT empty and
// returns S_OK, which lets UI Automation use its default.
HRESULT Element::GetPropertyValue(PROPERTYID prop, VARIANT* out) {
  VariantInit(out);
  std::lock_guard l(s_->mu);
  if (!alive()) return uia::notAvailable;
  // The window and the notification are no nodes of the tree, so a node is filled in for each and
  // the switch below can treat the three cases alike. When neither applies, alive() has already
  // shown that node() is not null; the lock keeps it so to the end.
  Node none;
  none.kind = Kind::window;
  none.name = s_->title;
  Node notice;
  notice.kind = Kind::text;
  notice.name = s_->notice;
  const Node& n = id_ == rootId ? none : id_ == noticeId ? notice : *s_->node(id_);
  auto i4 = [&](int v) {
    out->vt = VT_I4;
    out->lVal = v;
  };
  auto yes = [&](bool v) {
    out->vt = VT_BOOL;
    out->boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
  };
  auto text = [&](const std::string& s) {
    out->vt = VT_BSTR;
    out->bstrVal = bstr(s);
  };
  auto real = [&](double v) {
    out->vt = VT_R8;
    out->dblVal = v;
  };
  switch (prop) {
    case UIA_ControlTypePropertyId: {
      // Indexed by Kind's numeric value, so the entries must stay in the order of that enum, as
      // must the roles in Client::get_accRole. A toggle button is a button type here and is told
      // apart by its Toggle pattern.
      static const int types[] = {uia::windowType,    uia::textType,     uia::textType,
                                  uia::buttonType,    uia::checkBoxType, uia::progressBarType,
                                  uia::listType,      uia::listItemType, uia::editType,
                                  uia::hyperlinkType, uia::buttonType};
      i4(types[static_cast<size_t>(n.kind)]);
      break;
    }
    case UIA_NamePropertyId: text(n.name); break;
    case UIA_HelpTextPropertyId:
      if (!n.description.empty()) text(n.description);
      break;
    case UIA_AutomationIdPropertyId:
      if (!n.key.empty()) text(n.key);
      break;
    case UIA_FrameworkIdPropertyId: text("brasken"); break;
    case UIA_IsEnabledPropertyId: yes(!(n.states & disabled)); break;
    case UIA_IsKeyboardFocusablePropertyId: yes(n.states & focusable); break;
    case UIA_HasKeyboardFocusPropertyId: yes(n.states & focused); break;
    case UIA_IsControlElementPropertyId:
    case UIA_IsContentElementPropertyId: yes(true); break;
    case UIA_IsOffscreenPropertyId: yes(false); break;
    case UIA_HeadingLevelPropertyId:
      // The levels' ids are consecutive: level 2 gives 80051 + 2 - 1 = 80052. A level outside 1 to
      // 9 has no id, and the property stays empty.
      if (n.kind == Kind::heading && n.level >= 1 && n.level <= 9)
        i4(uia::headingLevel1 + n.level - 1);
      break;
    case UIA_LiveSettingPropertyId:
      if (id_ == noticeId) i4(uia::liveAssertive);
      break;
    case UIA_ToggleToggleStatePropertyId:
      if (n.kind == Kind::checkBox || n.kind == Kind::toggleButton) i4(n.states & checked ? 1 : 0);
      break;
    case UIA_RangeValueValuePropertyId:
      if (n.kind == Kind::progressBar) real(n.value);
      break;
    case UIA_RangeValueMinimumPropertyId:
      if (n.kind == Kind::progressBar) real(n.low);
      break;
    case UIA_RangeValueMaximumPropertyId:
      if (n.kind == Kind::progressBar) real(n.high);
      break;
    case UIA_ValueValuePropertyId:
      if (n.kind == Kind::progressBar) text(n.valueText);
      if (n.kind == Kind::textArea) text(n.text);
      break;
    case UIA_SelectionItemIsSelectedPropertyId:
      if (n.kind == Kind::listItem) yes(n.states & selected);
      break;
    // These must agree with QueryInterface's conditions: a client may trust the property and then
    // ask for the pattern, or the other way round.
    case UIA_IsInvokePatternAvailablePropertyId: yes(invokes(n.kind)); break;
    case UIA_IsTogglePatternAvailablePropertyId:
      yes(n.kind == Kind::checkBox || n.kind == Kind::toggleButton);
      break;
    case UIA_IsRangeValuePatternAvailablePropertyId: yes(n.kind == Kind::progressBar); break;
    case UIA_IsValuePatternAvailablePropertyId:
      yes(n.kind == Kind::progressBar || n.kind == Kind::textArea);
      break;
    case UIA_IsSelectionItemPatternAvailablePropertyId: yes(n.kind == Kind::listItem); break;
    default: break;
  }
  return S_OK;
}

HRESULT Element::Navigate(NavigateDirection dir, IRawElementProviderFragment** out) {
  std::lock_guard l(s_->mu);
  *out = nullptr;
  if (!alive()) return uia::notAvailable;
  const Tree& t = s_->tree;
  // -1 for the window and the notification, which have no place in the tree. For a node alive()
  // has just found it, so the place is at least 0 and can index nodes() below.
  int at = id_ == rootId || id_ == noticeId ? -1 : t.find(id_);
  uint64_t to = 0;
  // A flag of its own, since 0 cannot mean "nowhere": it is the window's id and a right answer for
  // the parent.
  bool found = false;
  if (dir == NavigateDirection_Parent) {
    if (id_ == rootId) return S_OK;  // the host's
    int p = id_ == noticeId ? -1 : t.nodes()[static_cast<size_t>(at)].parent;
    to = p < 0 ? rootId : t.nodes()[static_cast<size_t>(p)].id;
    found = true;
  } else if (dir == NavigateDirection_FirstChild || dir == NavigateDirection_LastChild) {
    if (id_ == noticeId) return S_OK;
    // Going by kids() lets the notification be the window's last child. With top nodes A and B and
    // a notification, the last child is the notification, and its previous sibling is B.
    std::vector<uint64_t> k = kids(id_ == rootId ? -1 : at);
    if (k.empty()) return S_OK;
    to = dir == NavigateDirection_FirstChild ? k.front() : k.back();
    found = true;
  } else {
    if (id_ == rootId) return S_OK;
    int p = id_ == noticeId ? -1 : t.nodes()[static_cast<size_t>(at)].parent;
    std::vector<uint64_t> k = kids(p);
    // The element's own place among its parent's children is searched anew on each call, as the
    // tree may have changed since the last. The first child has no previous sibling and the last
    // no next: both give S_OK with null.
    for (size_t i = 0; i < k.size(); i++) {
      if (k[i] != id_) continue;
      if (dir == NavigateDirection_NextSibling && i + 1 < k.size()) to = k[i + 1], found = true;
      if (dir == NavigateDirection_PreviousSibling && i > 0) to = k[i - 1], found = true;
    }
  }
  if (found) *out = static_cast<IRawElementProviderFragment*>(Element::of(s_, to));
  return S_OK;
}

// The window's client area as MSAA sees it: the tree's nodes as its simple children, in the
// frame's order.
class Client final : public IAccessible {
 public:
  explicit Client(std::shared_ptr<Shared> s) : s_(std::move(s)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // IAccessible derives from IDispatch and that from IUnknown, so one pointer serves the three.
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == uia::IID_Accessible) {
      *out = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }

  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** out) override {
    std::lock_guard l(s_->mu);
    *out = nullptr;
    if (!s_->hwnd) return E_FAIL;
    // The parent is the system's standard object for the window, which supplies the title bar and
    // borders around this client area.
    return CreateStdAccessibleObject(s_->hwnd, OBJID_WINDOW, IID_IDispatch,
                                     reinterpret_cast<void**>(out));
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* out) override {
    std::lock_guard l(s_->mu);
    *out = static_cast<LONG>(order().size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
    *out = nullptr;
    std::lock_guard l(s_->mu);
    // S_FALSE with a null object is MSAA's way to say that the child exists but is no object of
    // its own: the client goes on asking this one, with the child's id.
    return child.vt == VT_I4 && find(child.lVal) ? S_FALSE : E_INVALIDARG;
  }
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* out) override {
    return read(child, out, [](const Node& n) { return n.name; });
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* out) override {
    return read(child, out, [](const Node& n) {
      return n.kind == Kind::progressBar ? n.valueText
             : n.kind == Kind::textArea  ? n.text
                                         : std::string();
    });
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* out) override {
    return read(child, out, [](const Node& n) { return n.description; });
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* out) override {
    std::lock_guard l(s_->mu);
    VariantInit(out);
    out->vt = VT_I4;
    if (self(child)) {
      out->lVal = ROLE_SYSTEM_CLIENT;
      return S_OK;
    }
    // A child that is not given as a number becomes -1, which find() refuses, so it ends as
    // E_INVALIDARG like an id that is gone. The other methods use the same form.
    const Node* n = find(child.vt == VT_I4 ? child.lVal : -1);
    if (!n) return E_INVALIDARG;
    static const LONG roles[] = {
        ROLE_SYSTEM_CLIENT,     ROLE_SYSTEM_STATICTEXT,  ROLE_SYSTEM_STATICTEXT,
        ROLE_SYSTEM_PUSHBUTTON, ROLE_SYSTEM_CHECKBUTTON, ROLE_SYSTEM_PROGRESSBAR,
        ROLE_SYSTEM_LIST,       ROLE_SYSTEM_LISTITEM,    ROLE_SYSTEM_TEXT,
        ROLE_SYSTEM_LINK,       ROLE_SYSTEM_PUSHBUTTON};
    out->lVal = n == &notice_ ? ROLE_SYSTEM_ALERT : roles[static_cast<size_t>(n->kind)];
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* out) override {
    std::lock_guard l(s_->mu);
    VariantInit(out);
    out->vt = VT_I4;
    out->lVal = 0;
    if (self(child)) return S_OK;
    const Node* n = find(child.vt == VT_I4 ? child.lVal : -1);
    if (!n) return E_INVALIDARG;
    LONG s = 0;
    if (n->states & focusable) s |= STATE_SYSTEM_FOCUSABLE;
    if (n->states & focused) s |= STATE_SYSTEM_FOCUSED;
    // MSAA has no toggle button role, so the state says it: a toggle button that is on is pressed,
    // a check box that is on is checked.
    if (n->states & checked)
      s |= n->kind == Kind::toggleButton ? STATE_SYSTEM_PRESSED : STATE_SYSTEM_CHECKED;
    if (n->states & disabled) s |= STATE_SYSTEM_UNAVAILABLE;
    if (n->states & busy) s |= STATE_SYSTEM_BUSY;
    if (n->kind == Kind::listItem) s |= STATE_SYSTEM_SELECTABLE;
    if (n->states & selected) s |= STATE_SYSTEM_SELECTED;
    if (n->kind == Kind::textArea || n->kind == Kind::text || n->kind == Kind::heading)
      s |= STATE_SYSTEM_READONLY;
    out->lVal = s;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT, BSTR* out) override {
    *out = nullptr;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, LONG* topic) override {
    *file = nullptr;
    *topic = 0;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT, BSTR* out) override {
    *out = nullptr;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* out) override {
    std::lock_guard l(s_->mu);
    VariantInit(out);
    // The child id is the node's place from 1, so focus on the third node gives 3. Without a
    // focused node the VARIANT stays empty and the answer is S_FALSE.
    for (const Node& n : s_->tree.nodes()) {
      if (n.states & focused) {
        out->vt = VT_I4;
        out->lVal = s_->childId(n.id);
        return S_OK;
      }
    }
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* out) override {
    VariantInit(out);
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* out) override {
    return read(child, out, [](const Node& n) {
      if (!n.acts()) return std::string();
      return actionName(n.kind);
    });
  }
  HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override {
    // Selecting is done by taking the focus, as in Element::Select, so either flag leads to the
    // same request; extending or removing a selection has no counterpart and is refused.
    if (!(flags & (SELFLAG_TAKEFOCUS | SELFLAG_TAKESELECTION))) return DISP_E_MEMBERNOTFOUND;
    return ask(child, Act::focus);
  }
  HRESULT STDMETHODCALLTYPE accLocation(long* x, long* y, long* w, long* h,
                                        VARIANT child) override {
    std::lock_guard l(s_->mu);
    Box b;
    if (self(child)) {
      b = s_->clientBox();
    } else if (const Node* n = find(child.vt == VT_I4 ? child.lVal : -1)) {
      b = n == &notice_ ? s_->clientBox() : n->box;
    } else {
      return E_INVALIDARG;
    }
    RECT r = s_->onScreen(b);
    *x = r.left, *y = r.top, *w = r.right - r.left, *h = r.bottom - r.top;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accNavigate(long dir, VARIANT start, VARIANT* out) override {
    std::lock_guard l(s_->mu);
    VariantInit(out);
    // The children are one flat list to MSAA, whatever their nesting in the tree, so up and down
    // mean the same as previous and next. With three nodes and a notification the ids are 1, 2, 3,
    // 4: next from 3 gives 4, next from 4 gives S_FALSE.
    std::vector<LONG> ids = order();
    if (ids.empty()) return S_FALSE;
    LONG to = 0;
    if (self(start)) {
      if (dir == NAVDIR_FIRSTCHILD) to = ids.front();
      if (dir == NAVDIR_LASTCHILD) to = ids.back();
    } else if (start.vt == VT_I4) {
      for (size_t i = 0; i < ids.size(); i++) {
        if (ids[i] != start.lVal) continue;
        if ((dir == NAVDIR_NEXT || dir == NAVDIR_DOWN) && i + 1 < ids.size()) to = ids[i + 1];
        if ((dir == NAVDIR_PREVIOUS || dir == NAVDIR_UP) && i > 0) to = ids[i - 1];
      }
    }
    if (!to) return S_FALSE;
    out->vt = VT_I4;
    out->lVal = to;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* out) override {
    std::lock_guard l(s_->mu);
    VariantInit(out);
    // The window itself unless a node is under the point. As in ElementProviderFromPoint the last
    // match wins, which keeps the two interfaces in agreement about what is on top.
    LONG found = CHILDID_SELF;
    for (const Node& n : s_->tree.nodes()) {
      RECT r = s_->onScreen(n.box);
      if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) found = s_->childId(n.id);
    }
    out->vt = VT_I4;
    out->lVal = found;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    return ask(child, Act::press);
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

 private:
  ~Client() = default;
  // Tests the type before the number, since lVal has no meaning in a VARIANT of another type.
  static bool self(const VARIANT& v) { return v.vt == VT_I4 && v.lVal == CHILDID_SELF; }
  // Under mu: the child ids in the frame's order, the notification last.
  std::vector<LONG> order() {
    std::vector<LONG> ids;
    for (const Node& n : s_->tree.nodes()) ids.push_back(s_->childId(n.id));
    if (!s_->notice.empty()) ids.push_back(s_->childId(noticeId));
    return ids;
  }
  // Under mu: the node of a child id, the notification as a node of its own; null when gone.
  const Node* find(LONG child) {
    size_t n = s_->tree.nodes().size();
    if (child <= 0) return nullptr;
    // Ids count from 1 and nodes from 0. With three nodes, 1 to 3 give nodes 0 to 2, 4 gives the
    // notification while there is one, and 5 gives null.
    if (static_cast<size_t>(child) <= n) return &s_->tree.nodes()[static_cast<size_t>(child) - 1];
    if (static_cast<size_t>(child) != n + 1 || s_->notice.empty()) return nullptr;
    // Filled anew on each call, so it has the current text. Callers compare the result with
    // &notice_ to tell the notification from a real text node; like the tree's nodes, it may be
    // used only under the lock.
    notice_.kind = Kind::text;
    notice_.name = s_->notice;
    return &notice_;
  }
  template <class Of>
  HRESULT read(const VARIANT& child, BSTR* out, Of of) {
    // Shared by the string properties: the lock is held while of picks the text, and the copy is
    // made before it is released. An empty text becomes S_FALSE with null, which is how MSAA says
    // that the property has no value.
    std::lock_guard l(s_->mu);
    *out = nullptr;
    if (self(child)) {
      // The window has no node, so one is made with the current title as its name; the same of
      // then works for it.
      Node window;
      window.name = s_->title;
      std::string s = of(window);
      if (!s.empty()) *out = bstr(s);
      return s.empty() ? S_FALSE : S_OK;
    }
    const Node* n = find(child.vt == VT_I4 ? child.lVal : -1);
    if (!n) return E_INVALIDARG;
    std::string s = of(*n);
    if (s.empty()) return S_FALSE;
    *out = bstr(s);
    return S_OK;
  }
  // MSAA's counterpart of Element::ask, filling the same queue. The child id is turned into the
  // node's lasting id at once, as places may shift before the UI thread takes the request.
  HRESULT ask(const VARIANT& child, Act act) {
    std::lock_guard l(s_->mu);
    const Node* n = find(child.vt == VT_I4 ? child.lVal : -1);
    if (!n || n == &notice_) return E_INVALIDARG;
    if (act == Act::press ? !n->acts() : !(n->states & focusable)) return DISP_E_MEMBERNOTFOUND;
    s_->asked.push_back(Request{n->id, act});
    return S_OK;
  }

  std::shared_ptr<Shared> s_;
  Node notice_;  // what find() gives for the notification
  std::atomic<ULONG> refs_{1};
};

}  // namespace

struct Bridge::Impl {
  // Shared with the elements and MSAA objects that clients hold, so it lives on after the bridge
  // if they do; its null hwnd then tells them that the window is gone.
  std::shared_ptr<Shared> shared = std::make_shared<Shared>();
  HWND hwnd = nullptr;
  // The procedure that the window had before start(), which windowProc passes its messages on to
  // and the destructor puts back.
  WNDPROC before = nullptr;
  std::function<void()> tell;
  // Atomic so that it can be read without the lock. It is turned on by the first question or by
  // listen() and not turned off again.
  std::atomic<bool> listening{false};
  // True while answer() is inside tell(): update() then copies the tree but raises nothing, and
  // announce() does nothing.
  bool telling = false;
  uint64_t focusedId = 0;  // the node that had the focus in the frame told last
  bool com = false;        // start() initialised COM on the UI thread, which ends it

  LRESULT answer(WPARAM w, LPARAM l);
  // UI Automation's object of a node, a new reference.
  Element* element(uint64_t id) {
    std::lock_guard lock(shared->mu);
    return Element::of(shared, id);
  }
  void raise(uint64_t id, EVENTID event) {
    const uia::Api& api = uia::Api::get();
    if (!api.raiseEvent) return;
    // The lock is taken inside element() and released before the event is raised, as a client may
    // answer the event with questions that need it.
    Element* e = element(id);
    (void)api.raiseEvent(static_cast<IRawElementProviderSimple*>(e), event);  // stubbed on Wine
    e->Release();
  }
  void raiseProperty(uint64_t id, PROPERTYID prop, VARIANT was, VARIANT now) {
    const uia::Api& api = uia::Api::get();
    if (!api.raiseProperty) return;
    Element* e = element(id);
    (void)api.raiseProperty(static_cast<IRawElementProviderSimple*>(e), prop, was, now);
    e->Release();
  }
  void winEvent(DWORD event, uint64_t id) {
    // The child id is worked out under the lock, but the event is sent after it: a hook may ask
    // about the child before NotifyWinEvent returns. A node that is gone gives 0 and sends
    // nothing, because 0 would name the window instead.
    LONG child = CHILDID_SELF;
    if (id != rootId) {
      std::lock_guard lock(shared->mu);
      child = shared->childId(id);
    }
    if (id == rootId || child) NotifyWinEvent(event, hwnd, OBJID_CLIENT, child);
  }
};

namespace {

// A window procedure receives no pointer of ours, so it finds its bridge here. Set in start(),
// cleared in the destructor.
Bridge::Impl* theBridge = nullptr;  // one window, one bridge

LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  Bridge::Impl* im = theBridge;
  if (!im || im->hwnd != hwnd) return DefWindowProcW(hwnd, msg, w, l);
  if (msg == WM_GETOBJECT) {
    // An answer of 0 means that the question was not for us or that we could not serve it, and the
    // window's former procedure gets the message like any other.
    if (LRESULT r = im->answer(w, l)) return r;
  }
  return CallWindowProcW(im->before, hwnd, msg, w, l);
}

}  // namespace

LRESULT Bridge::Impl::answer(WPARAM w, LPARAM l) {
  // Cut to 32 bits before comparing: the ids are negative, and the upper half of a 64-bit lParam
  // need not carry the sign.
  auto objId = static_cast<LONG>(l);
  if (objId != uia::rootObjectId && objId != OBJID_CLIENT) return 0;
  // listening goes up before tell(), because update() gives nothing to the shared copy while it is
  // false, and the object returned below reads that copy.
  if (!listening && !telling && tell) {
    // The first question: from now on every frame tells its nodes; this one is told at once.
    listening = true;
    telling = true;
    tell();
    telling = false;
  }
  listening = true;
  if (objId == uia::rootObjectId) {
    const uia::Api& api = uia::Api::get();
    if (!api.returnProvider) return 0;
    Element* root = element(rootId);
    LRESULT r = api.returnProvider(hwnd, w, l, static_cast<IRawElementProviderSimple*>(root));
    // Released once the call is over; UI Automation has taken what references it needs.
    root->Release();
    return r;
  }
  // A new object for each question, unlike the elements: it keeps no state about a client, and its
  // child ids mean the same in all of them. LresultFromObject takes its own reference, so ours is
  // dropped.
  auto* client = new Client(shared);
  LRESULT r = LresultFromObject(uia::IID_Accessible, w, static_cast<IAccessible*>(client));
  client->Release();
  return r;
}

Bridge::Bridge() : impl_(std::make_unique<Impl>()) {}

Bridge::~Bridge() {
  Impl& im = *impl_;
  // A bridge that never started has hooked no window and begun no COM, so it has nothing to undo.
  if (theBridge != &im) return;
  // The old procedure is put back only while ours is still the outermost. If someone has hooked
  // the window after us, writing it back would cut them out of the chain.
  if (im.hwnd && reinterpret_cast<WNDPROC>(GetWindowLongPtrW(im.hwnd, GWLP_WNDPROC)) == windowProc)
    SetWindowLongPtrW(im.hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(im.before));
  const uia::Api& api = uia::Api::get();
  // Clients that still hold elements find them unavailable; the providers let go of the tree.
  std::unordered_map<uint64_t, Element*> elements;
  {
    std::lock_guard l(im.shared->mu);
    // Clearing the handle and emptying the map under one lock means that a thread asking at this
    // moment sees either the whole bridge or none of it. The elements are let go of after the
    // lock, since disconnecting may lead to calls that take it.
    im.shared->hwnd = nullptr;
    elements.swap(im.shared->elements);
  }
  for (auto& [id, e] : elements) {
    if (api.disconnect) (void)api.disconnect(static_cast<IRawElementProviderSimple*>(e));
    e->Release();
  }
  // With a null provider and zero parameters this tells UI Automation to drop what it keeps for
  // the window. It comes before COM is ended.
  if (im.hwnd && api.returnProvider) (void)api.returnProvider(im.hwnd, 0, 0, nullptr);
  if (im.com) CoUninitialize();
  theBridge = nullptr;
}

void Bridge::start(SDL_Window* window, const std::string& title, std::function<void()> tell) {
  Impl& im = *impl_;
  // Does nothing if a bridge is already running; if no SDL window is found below, hwnd stays null
  // and a later call may try again.
  if (theBridge || im.hwnd || !window) return;
  // The window is found among this thread's own, by SDL's window class, so that this unit
  // needs none of SDL's headers.
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND hwnd, LPARAM found) -> BOOL {
        wchar_t cls[64] = {};
        GetClassNameW(hwnd, cls, 64);
        // Returning TRUE goes on to the next window and FALSE stops, so the first window of the
        // class is taken.
        if (std::wstring_view(cls) != L"SDL_app") return TRUE;
        *reinterpret_cast<HWND*>(found) = hwnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&im.hwnd));
  if (!im.hwnd) return;
  // The callback, the handle and the title are in place before the procedure is hooked, as a
  // question may come with the first message after that.
  im.tell = std::move(tell);
  {
    std::lock_guard l(im.shared->mu);
    im.shared->hwnd = im.hwnd;
    im.shared->title = title;
  }
  // MSAA's object goes to its clients through COM, on this thread's apartment.
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // S_FALSE means that COM was already up on this thread, and it too must be matched by a
  // CoUninitialize. When the thread already has another apartment model the call fails and adds
  // nothing to undo.
  im.com = hr == S_OK || hr == S_FALSE;
  // Set before the procedure is installed: windowProc would otherwise find no bridge and hand
  // messages to DefWindowProcW, past SDL's own procedure.
  theBridge = &im;
  im.before = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(im.hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(windowProc)));
}

bool Bridge::listening() const { return impl_->listening; }

void Bridge::listen() { impl_->listening = true; }

bool Bridge::pump() {
  // Questions come through the window's messages and on the system's own threads.
  Impl& im = *impl_;
  if (theBridge == &im && im.hwnd && im.listening) {
    wchar_t t[512];
    // Read before the lock is taken, because asking for the text sends the window a message, which
    // runs windowProc. An empty title or a failure gives 0 and an empty string.
    int n = GetWindowTextW(im.hwnd, t, 512);
    std::string now = os::narrow(std::wstring_view(t, static_cast<size_t>(n > 0 ? n : 0)));
    std::lock_guard l(im.shared->mu);
    im.shared->title = now;
  }
  // Nothing here needs the caller to stay awake, so the answer is the same whether or not a client
  // is listening.
  return false;
}

void Bridge::update(std::vector<Node> frame, int scope) {
  // The launcher's own tree is brought up to date first, listening or not, so the next difference
  // is taken against the frame really shown last.
  Tree::Diff d = tree_.update(std::move(frame), scope);
  Impl& im = *impl_;
  if (theBridge != &im || !im.listening || !d.any()) return;
  {
    std::lock_guard l(im.shared->mu);
    // A full copy, so that other threads read a tree that does not change under them, and the UI
    // thread can go on using tree_ without the lock. It is made before any event, as clients ask
    // back at once.
    im.shared->tree = tree_;
  }
  // The first question's own answer raises nothing: its client is waiting for it, and an event
  // now would reach that client inside its question (MSAA's hooks are served while it waits).
  if (im.telling) {
    // The focus is noted, though not raised, so that the next frame does not report the same focus
    // as new.
    for (const Node& n : tree_.nodes())
      if (n.states & focused) im.focusedId = n.id;
    return;
  }
  std::vector<Element*> gone;
  {
    std::lock_guard l(im.shared->mu);
    for (const Node& n : d.gone) {
      auto it = im.shared->elements.find(n.id);
      if (it != im.shared->elements.end()) {
        // The map's reference moves to this list, to be released below without the lock. Nodes no
        // client asked about have no element and are passed over.
        gone.push_back(it->second);
        im.shared->elements.erase(it);
      }
    }
  }
  const uia::Api& api = uia::Api::get();
  for (Element* e : gone) {
    if (api.disconnect) (void)api.disconnect(static_cast<IRawElementProviderSimple*>(e));
    e->Release();
  }
  // One event on the window stands for all that came, went or moved in the frame: clients read the
  // children again instead of following each node.
  if (!d.gone.empty() || !d.came.empty() || !d.regrouped.empty()) {
    if (api.raiseStructure) {
      Element* root = im.element(rootId);
      (void)api.raiseStructure(static_cast<IRawElementProviderSimple*>(root),
                               uia::childrenInvalidated, nullptr, 0);
      root->Release();
    }
    im.winEvent(EVENT_OBJECT_REORDER, rootId);
  }
  for (const Tree::Changed& c : d.changed) {
    const Node& n = tree_.nodes()[c.at];
    if (c.fields & Tree::nameField) {
      // The old name is left empty. The call receives a shallow copy of the VARIANT, so the new
      // name's string remains ours and VariantClear frees it.
      VARIANT was, now;
      VariantInit(&was);
      VariantInit(&now);
      now.vt = VT_BSTR;
      now.bstrVal = bstr(n.name);
      im.raiseProperty(n.id, UIA_NamePropertyId, was, now);
      VariantClear(&now);
      im.winEvent(EVENT_OBJECT_NAMECHANGE, n.id);
    }
    // XOR leaves the states that differ, and focus is masked out as it has its own event below. A
    // node that gains focused and checked together differs in both; checked remains, so it raises
    // a toggle and a state change. One that only gains the focus raises nothing here.
    if ((c.fields & Tree::statesField) && ((c.statesWere ^ n.states) & ~focused)) {
      if ((c.statesWere ^ n.states) & checked) {
        VARIANT was, now;
        was.vt = now.vt = VT_I4;
        was.lVal = c.statesWere & checked ? 1 : 0;
        now.lVal = n.states & checked ? 1 : 0;
        im.raiseProperty(n.id, UIA_ToggleToggleStatePropertyId, was, now);
      }
      im.winEvent(EVENT_OBJECT_STATECHANGE, n.id);
    }
    if (c.fields & Tree::valueField) {
      VARIANT was, now;
      VariantInit(&was);
      now.vt = VT_R8;
      now.dblVal = n.value;
      im.raiseProperty(n.id, UIA_RangeValueValuePropertyId, was, now);
      im.winEvent(EVENT_OBJECT_VALUECHANGE, n.id);
    }
    // A text area's contents are its MSAA value, hence the same event as for a number that
    // changed.
    if (c.fields & Tree::textField) im.winEvent(EVENT_OBJECT_VALUECHANGE, n.id);
  }
  // The focus follows the keyboard's ring.
  uint64_t focusNow = 0;
  for (const Node& n : tree_.nodes())
    if (n.states & focused) focusNow = n.id;
  // The new focus is stored even when it is 0. If the focus leaves node 7 and later comes back, 0
  // differs from 7 and the event is raised again.
  if (focusNow != im.focusedId) {
    im.focusedId = focusNow;
    if (focusNow) {
      im.raise(focusNow, uia::focusChangedEvent);
      im.winEvent(EVENT_OBJECT_FOCUS, focusNow);
    }
  }
}

void Bridge::announce(const std::string& text) {
  Impl& im = *impl_;
  // An announcement inside the first question would raise events at a client still waiting for its
  // answer, so it is dropped, as update() does with its own.
  if (theBridge != &im || !im.listening || im.telling || text.empty()) return;
  bool shown;
  {
    std::lock_guard l(im.shared->mu);
    // The first text adds a child after the nodes, which clients must learn of through the reorder
    // event; later texts replace it in place and need just the name change.
    shown = !im.shared->notice.empty();
    im.shared->notice = text;
  }
  if (!shown) im.winEvent(EVENT_OBJECT_REORDER, rootId);
  const uia::Api& api = uia::Api::get();
  if (api.raiseNotification) {
    Element* root = im.element(rootId);
    // Freed after the call, as UI Automation does not take over the strings it is given.
    BSTR said = bstr(text), activity = bstr("brasken");
    (void)api.raiseNotification(static_cast<IRawElementProviderSimple*>(root),
                                uia::notificationOther, uia::importantMostRecent, said, activity);
    SysFreeString(said);
    SysFreeString(activity);
    root->Release();
  }
  // Where UI Automation has no notification event, a live region that changed says it; MSAA's
  // clients hear the live region in any case (UI Automation's do not see WinEvents of a window
  // with its own provider, so nothing is said twice).
  if (!api.raiseNotification) im.raise(noticeId, uia::liveRegionChangedEvent);
  im.winEvent(EVENT_OBJECT_NAMECHANGE, noticeId);
  im.winEvent(EVENT_OBJECT_LIVEREGIONCHANGED, noticeId);
}

std::vector<Request> Bridge::requests() {
  std::vector<Request> out;
  // The queue is swapped out whole under the lock, so each request is handed over once and one
  // that arrives meanwhile waits for the next call.
  std::lock_guard l(impl_->shared->mu);
  out.swap(impl_->shared->asked);
  return out;
}

void* Bridge::systemRoot() {
  // Cast before it becomes void*: the element has several bases, and the receiver must get the
  // address of this one. The pointer carries a reference of its own, which its receiver has to
  // release.
  return static_cast<IRawElementProviderSimple*>(impl_->element(rootId));
}

}  // namespace access

}  // namespace brasken
