// The accessibility tree: what a frame showed that a screen reader reads or uses, kept from
// frame to frame by identity, and the bridge that hands it to the system's interface (AT-SPI
// on Linux, UI Automation and MSAA on Windows). Nothing is built while no client has asked.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/error.h"

struct SDL_Window;

namespace brasken {

namespace access {

enum class Kind : uint8_t {
  window,
  heading,
  text,
  button,
  checkBox,
  progressBar,
  list,
  listItem,
  textArea,
  link,
  toggleButton,  // a button that stays pressed while it holds (the picker's platform chips)
};

// A node's states, as bits.
enum State : uint32_t {
  focusable = 1,
  focused = 2,
  checked = 4,
  disabled = 8,
  busy = 16,
  selected = 32,
};

// A box in device pixels of the window's drawing target.
struct Box {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Box&) const = default;
};

struct Node {
  Kind kind = Kind::text;
  // With the kind, what keeps a node the same node from frame to frame while its text or place
  // changes: a button's label, a text's place in the layout, a choice's id.
  std::string key;
  std::string name, description;
  Box box;
  uint32_t states = 0;
  int level = 0;  // a heading's
  // A progress bar's value, from low to high, and how it reads ("Step 2 of 5, 25 %").
  double value = 0, low = 0, high = 0;
  std::string valueText;
  std::string text;  // a text area's content, lines ending in "\n"
  // The node that holds it, as its index in the frame's list; -1 for the window.
  int parent = -1;
  // The frame's clickable area (its index in the frame's list of areas) that acts for it.
  int64_t hit = -1;
  // Given by the tree: kind and key, and the screen they were told on.
  uint64_t id = 0;

  bool acts() const { return hit >= 0 && !(states & disabled); }
};

// What a client asked to be done with a node.
enum class Act : uint8_t { press, focus };
struct Request {
  uint64_t id;
  Act act;
};

// The nodes of the frame told last and what changed since the frame before, by node id.
class Tree {
 public:
  // What differs between two frames' trees, by field.
  enum Field : uint32_t {
    nameField = 1,
    descriptionField = 2,
    statesField = 4,
    boxField = 8,
    valueField = 16,
    textField = 32,
  };
  struct Changed {
    size_t at;  // in nodes()
    uint32_t fields;
    uint32_t statesWere;
    std::string textWas;
  };
  struct Diff {
    std::vector<Node> gone;  // as they were
    std::vector<size_t> came;
    std::vector<Changed> changed;
    // The children of a parent changed: the window (-1) or a node's index in nodes().
    std::vector<int> regrouped;
    bool any() const { return !gone.empty() || !came.empty() || !changed.empty(); }
  };

  // Takes a frame's nodes, told on the screen scope (a screen's nodes are not the next
  // screen's, even where the layouts share a place), and gives them their ids.
  Diff update(std::vector<Node> frame, int scope);
  const std::vector<Node>& nodes() const { return nodes_; }
  // The index in nodes() of the node with id, -1 when the frame has none.
  int find(uint64_t id) const {
    auto it = at_.find(id);
    return it == at_.end() ? -1 : static_cast<int>(it->second);
  }
  // The indexes of the nodes that parent holds (-1: the window), in the frame's order.
  const std::vector<size_t>& children(int parent) const {
    static const std::vector<size_t> none;
    size_t i = static_cast<size_t>(parent + 1);
    return i < children_.size() ? children_[i] : none;
  }

 private:
  std::vector<Node> nodes_;
  std::unordered_map<uint64_t, size_t> at_;
  std::vector<std::vector<size_t>> children_;  // [0] for the window, [i + 1] for nodes_[i]
};

// A node's role in words, for logs and tests ("push button").
const char* kindName(Kind k);
// What a node's action is called in the user's language: "Press", "Toggle".
std::string actionName(Kind k);

// The system's interface to assistive technologies, for one window. Every call is the UI
// thread's; what the system asks on its own threads (UI Automation) reads a copy of the tree
// under a lock of the bridge's own.
class Bridge {
 public:
  Bridge();
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Offers the window's tree to the system once the window shows. tell is called on the UI
  // thread when a client asks while no tree has been told: it tells the frame at once (through
  // update), so that the first answer is not empty. A system with no interface to offer it on
  // (no accessibility bus) is no error: nobody listens.
  void start(SDL_Window* window, const std::string& title, std::function<void()> tell);
  // Whether a client has asked for the tree: until then the frames tell nothing.
  bool listening() const;
  // Every frame tells its tree from now on, as after a client's first question, whether or not
  // the system has a client: for measuring what telling costs.
  void listen();
  // Serves the system's questions that wait for the UI thread (the AT-SPI bus): once a tick,
  // and between ticks while it says so. A client asks one question after another, each
  // waiting for the last one's answer, so for a second after a question it wants to be called
  // again within milliseconds; otherwise it is not worth waking for.
  bool pump();
  // The frame's nodes, told on a screen scope.
  void update(std::vector<Node> frame, int scope);
  // Says text at once, as a screen reader speaks a live region: a new screen, the build's end.
  void announce(const std::string& text);
  // What clients asked to be done since the last call, oldest first.
  std::vector<Request> requests();
  // The tree as told last.
  const Tree& tree() const { return tree_; }
  // The system's own object of the window's tree, for tests that call it directly: UI
  // Automation's root fragment on Windows (a new reference), ATK's root elsewhere (borrowed);
  // null before start().
  void* systemRoot();

  struct Impl;

 private:
  Tree tree_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace access

}  // namespace brasken
