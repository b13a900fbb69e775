// What the launcher and its desktop module (brasken-access.so) say to each other on systems
// other than Windows. The module holds what ATK, its AT-SPI bridge and GIO serve: the launcher
// loads it once its window shows, so that their libraries cost no start, and a launcher
// without it runs with no screen reader's bridge and the dark palette.
#pragma once

#include <functional>
#include <string>

#include "platform/access.h"
#include "platform/display.h"

struct SDL_Window;

namespace brasken {

namespace access {

// What the module's side of the bridge needs of the launcher's.
struct Host {
  SDL_Window* window = nullptr;
  std::string title;
  // The tree, told now if no frame has told it yet: a client is asking.
  std::function<const Tree&()> tree;
  // What a client asked to be done.
  std::function<void(Request)> ask;
  // Whether the frames tell their trees yet.
  std::function<bool()> listening;
  // What a node's action is called in the user's language ("Press", "Toggle").
  std::function<std::string(Kind)> actionName;
};

// The bridge's side on the AT-SPI bus. Every call is the UI thread's.
class Side {
 public:
  virtual ~Side() = default;
  // Serves the bus; true while a client is asking.
  virtual bool pump() = 0;
  // Raises what changed between the last two trees.
  virtual void apply(const Tree::Diff& d) = 0;
  virtual void announce(const std::string& text) = 0;
  // ATK's root object.
  virtual void* systemRoot() = 0;
};

// The module's entries, found by these names.
// A side on the accessibility bus for host (which must outlive it), or null where there is no
// bus to be on.
using SideMaker = Side* (*)(Host* host);
constexpr const char* sideMaker = "braskenAccessSide";
// The desktop's wishes for the drawing (the settings portal, GNOME's settings).
using WishesReader = void (*)(display::Wishes* out);
constexpr const char* wishesReader = "braskenDesktopWishes";

// The module, loaded at the first call from beside the executable (or, installed,
// ../lib/<executable's name>/modules/) where the session has a bus; null without one, and when it
// is not there or does not load, which the diagnostics log notes once.
void* desktopModule();

}  // namespace access

}  // namespace brasken
