// The desktop module (brasken-access.so), on systems other than Windows: the tree goes to the
// AT-SPI bus through ATK and its bridge, as GTK's own widgets go, and the desktop's wishes come
// from the settings portal or GSettings. Every call runs on the UI thread: the bridge answers
// the bus inside pump().
#include <SDL.h>
#include <atk-bridge.h>
#include <atk/atk.h>
#include <gio/gio.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/access.h"
#include "platform/access_module_posix.h"

namespace brasken {

namespace access {

class AtkSide;

namespace {

// An object of ours as ATK sees it: the application's root, the window's frame, the
// notification that announcements show, or a node of the tree by its id. One whose owner is
// gone (the node left the tree, the bridge ended) is defunct.
enum class Part { root, frame, notice, node };
struct BrNode {
  AtkObject parent;
  AtkSide* owner;
  Part part;
  uint64_t id;
  int index;  // its place in its holder's list, for the event of its going
};
struct BrNodeClass {
  AtkObjectClass parent_class;
};

}  // namespace

class AtkSide final : public Side {
 public:
  Host& host;
  std::string title;
  bool active = false;  // the window has the keyboard, as the frame last said
  AtkObject* root = nullptr;
  AtkObject* frame = nullptr;
  AtkObject* notice = nullptr;  // what announce() says, as a notification under the frame
  std::unordered_map<uint64_t, AtkObject*> objects;
  std::chrono::steady_clock::time_point askedAt{};  // when the bus asked something last
  uint64_t focusedId = 0;                           // the node told as focused last

  explicit AtkSide(Host& h) : host(h), title(h.title) {}
  ~AtkSide() override;

  // The tree, told now if no frame has told it yet: a client is asking.
  const Tree& tree() { return host.tree(); }
  const Node* node(uint64_t id) {
    const Tree& t = tree();
    int i = t.find(id);
    return i < 0 ? nullptr : &t.nodes()[static_cast<size_t>(i)];
  }
  AtkObject* object(const Node& n);
  AtkObject* holderOf(int parent) {
    if (parent < 0) return frame;
    return object(tree().nodes()[static_cast<size_t>(parent)]);
  }
  // Screen coordinates of a box of the drawing target, or the window's own for ATK_XY_WINDOW.
  AtkRectangle place(const Box& b, AtkCoordType coords) const;

  bool pump() override;
  void apply(const Tree::Diff& d) override;
  void announce(const std::string& text) override;
  void* systemRoot() override;
};

namespace {

AtkSide* theSide = nullptr;  // ATK has one root per process

// The node types, one per set of interfaces that a kind has; the root has none.
GType rootType();
GType nodeType();
GType actionType();
GType valueType();
GType textType();
GType frameType();

BrNode* br(gpointer p) { return reinterpret_cast<BrNode*>(p); }

const Node* nodeOf(gpointer obj) {
  BrNode* b = br(obj);
  if (!b->owner || b->part != Part::node) return nullptr;
  return b->owner->node(b->id);
}

AtkRole roleOf(Kind k) {
  switch (k) {
    case Kind::window: return ATK_ROLE_FRAME;
    case Kind::heading: return ATK_ROLE_HEADING;
    case Kind::text: return ATK_ROLE_LABEL;
    case Kind::button: return ATK_ROLE_PUSH_BUTTON;
    case Kind::checkBox: return ATK_ROLE_CHECK_BOX;
    case Kind::progressBar: return ATK_ROLE_PROGRESS_BAR;
    case Kind::list: return ATK_ROLE_LIST_BOX;
    case Kind::listItem: return ATK_ROLE_LIST_ITEM;
    case Kind::textArea: return ATK_ROLE_TEXT;
    case Kind::link: return ATK_ROLE_LINK;
    case Kind::toggleButton: return ATK_ROLE_TOGGLE_BUTTON;
  }
  return ATK_ROLE_UNKNOWN;
}

// The children of an object as ATK counts them: the root holds the frame, the frame holds the
// tree's top nodes and then the notification, a node holds its own.
struct Kids {
  const std::vector<size_t>* nodes = nullptr;
  bool notice = false;
  size_t count() const { return (nodes ? nodes->size() : 0) + (notice ? 1 : 0); }
};

Kids kidsOf(gpointer obj) {
  BrNode* b = br(obj);
  Kids k;
  if (!b->owner) return k;
  AtkSide& im = *b->owner;
  if (obj == im.frame) {
    k.nodes = &im.tree().children(-1);
    k.notice = im.notice != nullptr;
  } else if (const Node* n = nodeOf(obj)) {
    k.nodes = &im.tree().children(im.tree().find(n->id));
  }
  return k;
}

gint nChildren(AtkObject* obj) {
  BrNode* b = br(obj);
  if (b->part == Part::root) return b->owner ? 1 : 0;
  return static_cast<gint>(kidsOf(obj).count());
}

AtkObject* refChild(AtkObject* obj, gint i) {
  BrNode* b = br(obj);
  if (!b->owner) return nullptr;
  if (b->part == Part::root) return i == 0 ? ATK_OBJECT(g_object_ref(b->owner->frame)) : nullptr;
  Kids k = kidsOf(obj);
  if (i < 0 || static_cast<size_t>(i) >= k.count()) return nullptr;
  AtkSide& im = *b->owner;
  size_t at = static_cast<size_t>(i);
  if (k.nodes && at < k.nodes->size())
    return ATK_OBJECT(g_object_ref(im.object(im.tree().nodes()[(*k.nodes)[at]])));
  return ATK_OBJECT(g_object_ref(im.notice));
}

gint indexInParent(AtkObject* obj) {
  BrNode* b = br(obj);
  if (!b->owner || b->part == Part::root) return -1;
  AtkSide& im = *b->owner;
  if (obj == im.frame) return 0;
  if (obj == im.notice) return static_cast<gint>(im.tree().children(-1).size());
  const Tree& t = im.tree();
  int at = t.find(b->id);
  if (at < 0) return -1;
  const std::vector<size_t>& list = t.children(t.nodes()[static_cast<size_t>(at)].parent);
  for (size_t i = 0; i < list.size(); i++)
    if (list[i] == static_cast<size_t>(at)) return static_cast<gint>(i);
  return -1;
}

AtkStateSet* refStates(AtkObject* obj) {
  AtkStateSet* s = atk_state_set_new();
  BrNode* b = br(obj);
  if (!b->owner) {
    atk_state_set_add_state(s, ATK_STATE_DEFUNCT);
    return s;
  }
  if (b->part == Part::root) return s;
  AtkSide& im = *b->owner;
  if (obj == im.frame) {
    for (AtkStateType t :
         {ATK_STATE_ENABLED, ATK_STATE_SENSITIVE, ATK_STATE_VISIBLE, ATK_STATE_SHOWING})
      atk_state_set_add_state(s, t);
    if (im.active) atk_state_set_add_state(s, ATK_STATE_ACTIVE);
    return s;
  }
  if (obj == im.notice) {
    for (AtkStateType t : {ATK_STATE_ENABLED, ATK_STATE_VISIBLE, ATK_STATE_SHOWING})
      atk_state_set_add_state(s, t);
    return s;
  }
  const Node* n = nodeOf(obj);
  if (!n) {
    atk_state_set_add_state(s, ATK_STATE_DEFUNCT);
    return s;
  }
  atk_state_set_add_state(s, ATK_STATE_VISIBLE);
  atk_state_set_add_state(s, ATK_STATE_SHOWING);
  if (!(n->states & disabled)) {
    atk_state_set_add_state(s, ATK_STATE_ENABLED);
    atk_state_set_add_state(s, ATK_STATE_SENSITIVE);
  }
  if (n->states & focusable) atk_state_set_add_state(s, ATK_STATE_FOCUSABLE);
  if (n->states & focused) atk_state_set_add_state(s, ATK_STATE_FOCUSED);
  if (n->kind == Kind::checkBox || n->kind == Kind::toggleButton)
    atk_state_set_add_state(s, ATK_STATE_CHECKABLE);
  if (n->states & checked) atk_state_set_add_state(s, ATK_STATE_CHECKED);
  if (n->kind == Kind::toggleButton && (n->states & checked))
    atk_state_set_add_state(s, ATK_STATE_PRESSED);
  if (n->states & busy) atk_state_set_add_state(s, ATK_STATE_BUSY);
  if (n->kind == Kind::listItem) atk_state_set_add_state(s, ATK_STATE_SELECTABLE);
  if (n->states & selected) atk_state_set_add_state(s, ATK_STATE_SELECTED);
  if (n->kind == Kind::textArea) {
    atk_state_set_add_state(s, ATK_STATE_MULTI_LINE);
    atk_state_set_add_state(s, ATK_STATE_READ_ONLY);
  }
  return s;
}

AtkAttributeSet* attributesOf(AtkObject* obj) {
  AtkAttributeSet* set = nullptr;
  auto add = [&](const char* name, const std::string& value) {
    auto* a = static_cast<AtkAttribute*>(g_malloc(sizeof(AtkAttribute)));
    a->name = g_strdup(name);
    a->value = g_strdup(value.c_str());
    set = g_slist_prepend(set, a);
  };
  add("toolkit", "brasken");
  if (const Node* n = nodeOf(obj); n && n->kind == Kind::heading)
    add("level", std::to_string(n->level));
  return set;
}

void nodeClassInit(gpointer klass, gpointer) {
  AtkObjectClass* k = ATK_OBJECT_CLASS(klass);
  k->get_n_children = nChildren;
  k->ref_child = refChild;
  k->get_index_in_parent = indexInParent;
  k->ref_state_set = refStates;
  k->get_attributes = attributesOf;
}

// AtkComponent: the node's box on the screen; grabbing the focus asks for it.
void extents(AtkComponent* c, gint* x, gint* y, gint* w, gint* h, AtkCoordType coords) {
  BrNode* b = br(c);
  Box box;
  if (!b->owner) return;
  AtkSide& im = *b->owner;
  if (ATK_OBJECT(c) == im.frame || ATK_OBJECT(c) == im.notice) {
    int pw = 0, ph = 0;
    if (im.host.window) SDL_GetWindowSizeInPixels(im.host.window, &pw, &ph);
    box = Box{0, 0, pw, ph};
  } else if (const Node* n = nodeOf(c)) {
    box = n->box;
  }
  AtkRectangle r = im.place(box, coords);
  *x = r.x, *y = r.y, *w = r.width, *h = r.height;
}

gboolean grabFocus(AtkComponent* c) {
  BrNode* b = br(c);
  const Node* n = nodeOf(c);
  if (!n || !(n->states & focusable)) return FALSE;
  b->owner->host.ask(Request{n->id, Act::focus});
  return TRUE;
}

void componentInit(gpointer iface, gpointer) {
  auto* i = static_cast<AtkComponentIface*>(iface);
  i->get_extents = extents;
  i->grab_focus = grabFocus;
}

// AtkAction: a button presses, a check box toggles; either is done on the next tick, as a click.
gint nActions(AtkAction* a) {
  const Node* n = nodeOf(a);
  return n && n->acts() ? 1 : 0;
}

const gchar* actionName(AtkAction* a, gint i) {
  const Node* n = nodeOf(a);
  if (!n || i != 0) return nullptr;
  return n->kind == Kind::checkBox ? "toggle" : n->kind == Kind::link ? "jump" : "press";
}

gboolean doAction(AtkAction* a, gint i) {
  const Node* n = nodeOf(a);
  if (!n || i != 0 || !n->acts()) return FALSE;
  br(a)->owner->host.ask(Request{n->id, Act::press});
  return TRUE;
}

const gchar* localizedName(AtkAction* a, gint i) {
  const Node* n = nodeOf(a);
  if (!n || i != 0 || !br(a)->owner) return nullptr;
  // The launcher's catalogs, through its host; kept for the bridge, which holds the pointer.
  static std::map<Kind, std::string> said;
  return (said[n->kind] = br(a)->owner->host.actionName(n->kind)).c_str();
}

void actionInit(gpointer iface, gpointer) {
  auto* i = static_cast<AtkActionIface*>(iface);
  i->get_n_actions = nActions;
  i->get_name = actionName;
  i->get_localized_name = localizedName;
  i->do_action = doAction;
}

// AtkValue: the progress bar's value and how it reads.
void valueAndText(AtkValue* v, gdouble* value, gchar** text) {
  const Node* n = nodeOf(v);
  if (value) *value = n ? n->value : 0;
  if (text) *text = g_strdup(n ? n->valueText.c_str() : "");
}

AtkRange* rangeOf(AtkValue* v) {
  const Node* n = nodeOf(v);
  return n ? atk_range_new(n->low, n->high, nullptr) : nullptr;
}

void setDouble(GValue* out, double d) {
  memset(out, 0, sizeof(GValue));
  g_value_init(out, G_TYPE_DOUBLE);
  g_value_set_double(out, d);
}

void valueInit(gpointer iface, gpointer) {
  auto* i = static_cast<AtkValueIface*>(iface);
  i->get_value_and_text = valueAndText;
  i->get_range = rangeOf;
  // What older clients ask.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  i->get_current_value = [](AtkValue* v, GValue* out) {
    const Node* n = nodeOf(v);
    setDouble(out, n ? n->value : 0);
  };
  i->get_minimum_value = [](AtkValue* v, GValue* out) {
    const Node* n = nodeOf(v);
    setDouble(out, n ? n->low : 0);
  };
  i->get_maximum_value = [](AtkValue* v, GValue* out) {
    const Node* n = nodeOf(v);
    setDouble(out, n ? n->high : 0);
  };
  G_GNUC_END_IGNORE_DEPRECATIONS
}

// AtkText: the output panel's lines, read by characters, words and lines.
const std::string& textOf(gpointer t) {
  static const std::string none;
  const Node* n = nodeOf(t);
  return n ? n->text : none;
}

gint charCount(AtkText* t) {
  const std::string& s = textOf(t);
  return static_cast<gint>(g_utf8_strlen(s.data(), static_cast<gssize>(s.size())));
}

// The byte where character offset i starts, clamped to the text.
size_t byteAt(const std::string& s, gint i) {
  if (i <= 0) return 0;
  gint n = static_cast<gint>(g_utf8_strlen(s.data(), static_cast<gssize>(s.size())));
  if (i >= n) return s.size();
  return static_cast<size_t>(g_utf8_offset_to_pointer(s.data(), i) - s.data());
}

gint charsTo(const std::string& s, size_t byte) {
  return static_cast<gint>(g_utf8_strlen(s.data(), static_cast<gssize>(byte)));
}

gchar* textRange(AtkText* t, gint start, gint end) {
  const std::string& s = textOf(t);
  size_t from = byteAt(s, start), to = end < 0 ? s.size() : byteAt(s, end);
  if (to < from) to = from;
  return g_strndup(s.data() + from, to - from);
}

gunichar charAt(AtkText* t, gint i) {
  const std::string& s = textOf(t);
  size_t at = byteAt(s, i);
  return at < s.size() ? g_utf8_get_char(s.data() + at) : 0;
}

gchar* stringAt(AtkText* t, gint offset, AtkTextGranularity g, gint* start, gint* end) {
  const std::string& s = textOf(t);
  size_t at = byteAt(s, offset), from = at, to = at;
  auto isSpace = [&](size_t b) { return s[b] == ' ' || s[b] == '\t' || s[b] == '\n'; };
  switch (g) {
    case ATK_TEXT_GRANULARITY_CHAR:
      if (at < s.size()) to = static_cast<size_t>(g_utf8_next_char(s.data() + at) - s.data());
      break;
    case ATK_TEXT_GRANULARITY_WORD:
      while (from > 0 && !isSpace(from - 1)) from--;
      while (to < s.size() && !isSpace(to)) to++;
      while (to < s.size() && isSpace(to) && s[to] != '\n') to++;
      break;
    default:  // sentences, lines and paragraphs are the output's lines
      while (from > 0 && s[from - 1] != '\n') from--;
      while (to < s.size() && s[to] != '\n') to++;
      if (to < s.size()) to++;
      break;
  }
  *start = charsTo(s, from);
  *end = charsTo(s, to);
  return g_strndup(s.data() + from, to - from);
}

void textInit(gpointer iface, gpointer) {
  auto* i = static_cast<AtkTextIface*>(iface);
  i->get_text = textRange;
  i->get_character_count = charCount;
  i->get_character_at_offset = charAt;
  i->get_caret_offset = [](AtkText*) { return 0; };
  i->get_string_at_offset = stringAt;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  i->get_text_at_offset = [](AtkText* t, gint offset, AtkTextBoundary b, gint* start, gint* end) {
    AtkTextGranularity g = b == ATK_TEXT_BOUNDARY_CHAR ? ATK_TEXT_GRANULARITY_CHAR
                           : b == ATK_TEXT_BOUNDARY_WORD_START || b == ATK_TEXT_BOUNDARY_WORD_END
                               ? ATK_TEXT_GRANULARITY_WORD
                               : ATK_TEXT_GRANULARITY_LINE;
    return stringAt(t, offset, g, start, end);
  };
  G_GNUC_END_IGNORE_DEPRECATIONS
}

// AtkWindow: the frame says when the window takes and loses the keyboard (screen readers follow
// the active window by it); its signals are the interface's own.
void windowInit(gpointer, gpointer) {}

GType registered(const char* name, GType parentType,
                 std::initializer_list<std::pair<GType, GInterfaceInitFunc>> ifaces) {
  GTypeInfo info{};
  info.class_size = sizeof(BrNodeClass);
  info.instance_size = sizeof(BrNode);
  info.class_init = parentType == ATK_TYPE_OBJECT ? nodeClassInit : nullptr;
  GType t = g_type_register_static(parentType, name, &info, GTypeFlags(0));
  for (auto [iface, init] : ifaces) {
    GInterfaceInfo ii{init, nullptr, nullptr};
    g_type_add_interface_static(t, iface, &ii);
  }
  return t;
}

GType rootType() {
  static GType t = registered("BraskenRoot", ATK_TYPE_OBJECT, {});
  return t;
}
GType nodeType() {
  static GType t =
      registered("BraskenNode", ATK_TYPE_OBJECT, {{ATK_TYPE_COMPONENT, componentInit}});
  return t;
}
GType actionType() {
  static GType t = registered("BraskenActionNode", nodeType(), {{ATK_TYPE_ACTION, actionInit}});
  return t;
}
GType valueType() {
  static GType t = registered("BraskenValueNode", nodeType(), {{ATK_TYPE_VALUE, valueInit}});
  return t;
}
GType textType() {
  static GType t = registered("BraskenTextNode", nodeType(), {{ATK_TYPE_TEXT, textInit}});
  return t;
}
GType frameType() {
  static GType t = registered("BraskenFrame", nodeType(), {{ATK_TYPE_WINDOW, windowInit}});
  return t;
}

AtkObject* made(GType type, AtkSide* owner, Part part, uint64_t id, AtkRole role,
                const std::string& name) {
  AtkObject* o = ATK_OBJECT(g_object_new(type, nullptr));
  BrNode* b = br(o);
  b->owner = owner;
  b->part = part;
  b->id = id;
  b->index = -1;
  atk_object_initialize(o, nullptr);
  o->role = role;
  atk_object_set_name(o, name.c_str());
  return o;
}

AtkObject* utilRoot() { return theSide ? theSide->root : nullptr; }

}  // namespace

AtkSide::~AtkSide() {
  if (theSide == this) theSide = nullptr;
  for (auto& [id, o] : objects) {
    br(o)->owner = nullptr;
    g_object_unref(o);
  }
  for (AtkObject* o : {notice, frame, root}) {
    if (!o) continue;
    br(o)->owner = nullptr;
    g_object_unref(o);
  }
}

AtkObject* AtkSide::object(const Node& n) {
  auto it = objects.find(n.id);
  if (it != objects.end()) return it->second;
  GType type = nodeType();
  switch (n.kind) {
    case Kind::button:
    case Kind::checkBox:
    case Kind::listItem:
    case Kind::link:
    case Kind::toggleButton: type = actionType(); break;
    case Kind::progressBar: type = valueType(); break;
    case Kind::textArea: type = textType(); break;
    default: break;
  }
  AtkObject* o = made(type, this, Part::node, n.id, roleOf(n.kind), n.name);
  if (!n.description.empty()) atk_object_set_description(o, n.description.c_str());
  atk_object_set_parent(o, holderOf(n.parent));
  objects.emplace(n.id, o);
  return o;
}

AtkRectangle AtkSide::place(const Box& b, AtkCoordType coords) const {
  int wx = 0, wy = 0, ww = 1, wh = 1, pw = 1, ph = 1;
  if (SDL_Window* window = host.window) {
    SDL_GetWindowPosition(window, &wx, &wy);
    SDL_GetWindowSize(window, &ww, &wh);
    SDL_GetWindowSizeInPixels(window, &pw, &ph);
  }
  // Screen units per device pixel of the drawing target.
  double per = pw > 0 ? static_cast<double>(ww) / pw : 1;
  AtkRectangle r{static_cast<int>(b.x * per), static_cast<int>(b.y * per),
                 static_cast<int>(b.w * per), static_cast<int>(b.h * per)};
  if (coords == ATK_XY_SCREEN) r.x += wx, r.y += wy;
  return r;
}

void AtkSide::apply(const Tree::Diff& d) {
  const Tree& t = tree();
  for (const Node& n : d.gone) {
    auto it = objects.find(n.id);
    if (it == objects.end()) continue;
    AtkObject* o = it->second;
    objects.erase(it);
    AtkObject* holder = atk_object_get_parent(o);
    atk_object_notify_state_change(o, ATK_STATE_DEFUNCT, TRUE);
    if (holder) g_signal_emit_by_name(holder, "children-changed::remove", br(o)->index, o, nullptr);
    br(o)->owner = nullptr;
    g_object_unref(o);
  }
  for (size_t i : d.came) {
    const Node& n = t.nodes()[i];
    AtkObject* o = object(n);
    br(o)->index = indexInParent(o);
    g_signal_emit_by_name(holderOf(n.parent), "children-changed::add", br(o)->index, o, nullptr);
  }
  for (const Tree::Changed& c : d.changed) {
    const Node& n = t.nodes()[c.at];
    AtkObject* o = object(n);
    br(o)->index = indexInParent(o);
    if (c.fields & Tree::nameField) atk_object_set_name(o, n.name.c_str());
    if (c.fields & Tree::descriptionField) atk_object_set_description(o, n.description.c_str());
    if (c.fields & Tree::statesField) {
      uint32_t flipped = c.statesWere ^ n.states;
      auto tellState = [&](uint32_t bit, AtkStateType type, bool on) {
        if (flipped & bit) atk_object_notify_state_change(o, type, on);
      };
      tellState(disabled, ATK_STATE_ENABLED, !(n.states & disabled));
      tellState(disabled, ATK_STATE_SENSITIVE, !(n.states & disabled));
      tellState(checked, ATK_STATE_CHECKED, n.states & checked);
      if (n.kind == Kind::toggleButton) tellState(checked, ATK_STATE_PRESSED, n.states & checked);
      tellState(busy, ATK_STATE_BUSY, n.states & busy);
      tellState(selected, ATK_STATE_SELECTED, n.states & selected);
      tellState(focusable, ATK_STATE_FOCUSABLE, n.states & focusable);
      // The focus is told below, also where it moved to a node new in this frame.
      if ((flipped & focused) && !(n.states & focused))
        atk_object_notify_state_change(o, ATK_STATE_FOCUSED, FALSE);
    }
    if (c.fields & Tree::valueField) {
      g_signal_emit_by_name(o, "value-changed", n.value, n.valueText.c_str());
      g_object_notify(G_OBJECT(o), "accessible-value");
    }
    if (c.fields & Tree::textField) {
      // Only what differs between the two texts goes out. The panel shows the newest lines: a
      // new line is the oldest ones leaving at the top and it coming at the end, not the whole
      // panel again.
      const std::string& was = c.textWas;
      const std::string& now = n.text;
      bool scrolled = false;
      for (size_t cut = 0; cut < was.size() && !scrolled;) {
        std::string_view rest = std::string_view(was).substr(cut);
        if (std::string_view(now).starts_with(rest) && !rest.empty()) {
          if (cut > 0)
            g_signal_emit_by_name(o, "text-remove", 0, charsTo(was, cut),
                                  was.substr(0, cut).c_str());
          std::string added = now.substr(rest.size());
          if (!added.empty())
            g_signal_emit_by_name(o, "text-insert", charsTo(now, rest.size()),
                                  charsTo(added, added.size()), added.c_str());
          scrolled = true;
        }
        size_t nl = was.find('\n', cut);
        if (nl == std::string::npos) break;
        cut = nl + 1;
      }
      if (scrolled) continue;
      size_t head = 0;
      while (head < was.size() && head < now.size() && was[head] == now[head]) head++;
      while (head > 0 && (static_cast<unsigned char>(now[head]) & 0xC0) == 0x80) head--;
      size_t tail = 0;
      while (tail < was.size() - head && tail < now.size() - head &&
             was[was.size() - 1 - tail] == now[now.size() - 1 - tail])
        tail++;
      while (tail > 0 && (static_cast<unsigned char>(now[now.size() - tail]) & 0xC0) == 0x80)
        tail--;
      gint at = charsTo(now, head);
      std::string gone = was.substr(head, was.size() - head - tail);
      std::string added = now.substr(head, now.size() - head - tail);
      if (!gone.empty())
        g_signal_emit_by_name(o, "text-remove", at, charsTo(gone, gone.size()), gone.c_str());
      if (!added.empty())
        g_signal_emit_by_name(o, "text-insert", at, charsTo(added, added.size()), added.c_str());
    }
  }
  // The focus follows the keyboard's ring, to a node that changed or that just came (a game the
  // arrow keys brought into view).
  uint64_t now = 0;
  for (const Node& n : t.nodes())
    if (n.states & focused) now = n.id;
  if (now != focusedId) {
    focusedId = now;
    if (now)
      atk_object_notify_state_change(object(t.nodes()[static_cast<size_t>(t.find(now))]),
                                     ATK_STATE_FOCUSED, TRUE);
  }
}

bool AtkSide::pump() {
  auto now = std::chrono::steady_clock::now();
  while (g_main_context_iteration(nullptr, FALSE)) askedAt = now;
  // The all-games launcher takes the picked game's title.
  if (const char* t = host.window ? SDL_GetWindowTitle(host.window) : nullptr; t && title != t) {
    title = t;
    atk_object_set_name(root, t);
    atk_object_set_name(frame, t);
  }
  bool now_active = host.window && (SDL_GetWindowFlags(host.window) & SDL_WINDOW_INPUT_FOCUS);
  if (now_active != active) {
    active = now_active;
    atk_object_notify_state_change(frame, ATK_STATE_ACTIVE, active);
    g_signal_emit_by_name(frame, active ? "activate" : "deactivate");
  }
  return host.listening() && now - askedAt < std::chrono::seconds(1);
}

void AtkSide::announce(const std::string& text) {
  // Newer screen readers take the announcement (ATK 2.46 and later have it); Orca 43 speaks a
  // notification that shows.
  static const bool announces = g_signal_lookup("announcement", ATK_TYPE_OBJECT) != 0;
  if (announces) g_signal_emit_by_name(frame, "announcement", text.c_str());
  if (!notice) {
    notice = made(nodeType(), this, Part::notice, 0, ATK_ROLE_NOTIFICATION, text);
    atk_object_set_parent(notice, frame);
    g_signal_emit_by_name(frame, "children-changed::add", indexInParent(notice), notice, nullptr);
  } else {
    atk_object_set_name(notice, text.c_str());
  }
  atk_object_notify_state_change(notice, ATK_STATE_SHOWING, TRUE);
}

void* AtkSide::systemRoot() { return root; }

namespace {

// A boolean key of an installed GSettings schema; the fallback where the schema or key is not
// there (another desktop).
bool setting(const char* schemaId, const char* key, bool fallback) {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!source) return fallback;
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, schemaId, TRUE);
  if (!schema) return fallback;
  bool has = g_settings_schema_has_key(schema, key);
  g_settings_schema_unref(schema);
  if (!has) return fallback;
  // One settings object per schema for the process: reading again is cheap.
  static std::map<std::string, GSettings*> open;
  GSettings*& s = open[schemaId];
  if (!s) s = g_settings_new(schemaId);
  return g_settings_get_boolean(s, key);
}

// The settings portal's org.freedesktop.appearance contrast (1: high), when a portal answers
// on the session bus; -1 when none does.
int portalContrast() {
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) return -1;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return -1;
  GVariant* r = g_dbus_connection_call_sync(
      bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
      "org.freedesktop.portal.Settings", "Read",
      g_variant_new("(ss)", "org.freedesktop.appearance", "contrast"), nullptr,
      G_DBUS_CALL_FLAGS_NO_AUTO_START, 300, nullptr, nullptr);
  g_object_unref(bus);
  if (!r) return -1;
  int contrast = -1;
  // (v) holding a v holding a u.
  GVariant* inner = nullptr;
  g_variant_get(r, "(v)", &inner);
  while (inner && g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) {
    GVariant* next = g_variant_get_variant(inner);
    g_variant_unref(inner);
    inner = next;
  }
  if (inner && g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32))
    contrast = static_cast<int>(g_variant_get_uint32(inner));
  if (inner) g_variant_unref(inner);
  g_variant_unref(r);
  return contrast;
}

}  // namespace

}  // namespace access

}  // namespace brasken

using namespace brasken;

extern "C" __attribute__((visibility("default"))) access::Side* braskenAccessSide(
    access::Host* host) {
  if (access::theSide) return nullptr;  // one window, one bridge, once
  auto side = std::make_unique<access::AtkSide>(*host);
  side->root = access::made(access::rootType(), side.get(), access::Part::root, 0,
                            ATK_ROLE_APPLICATION, host->title);
  side->frame = access::made(access::frameType(), side.get(), access::Part::frame, 0,
                             ATK_ROLE_FRAME, host->title);
  atk_object_set_parent(side->frame, side->root);
  access::theSide = side.get();
  auto* util = static_cast<AtkUtilClass*>(g_type_class_ref(ATK_TYPE_UTIL));
  util->get_root = access::utilRoot;
  util->get_toolkit_name = [] { return "brasken"; };
  util->get_toolkit_version = [] { return "1"; };
  if (atk_bridge_adaptor_init(nullptr, nullptr) != 0) {
    // No accessibility bus: nobody can listen.
    access::theSide = nullptr;
    return nullptr;
  }
  side->active = host->window && (SDL_GetWindowFlags(host->window) & SDL_WINDOW_INPUT_FOCUS);
  if (side->active) g_signal_emit_by_name(side->frame, "activate");
  return side.release();
}

extern "C" __attribute__((visibility("default"))) void braskenDesktopWishes(display::Wishes* w) {
  *w = display::Wishes{};
  int contrast = access::portalContrast();
  w->highContrast =
      contrast >= 0 ? contrast == 1
                    : access::setting("org.gnome.desktop.a11y.interface", "high-contrast", false);
  w->fewerAnimations = !access::setting("org.gnome.desktop.interface", "enable-animations", true);
}
