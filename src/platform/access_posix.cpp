// Other systems: the bridge's launcher side. The tree is the launcher's; what ATK and its
// AT-SPI bridge serve lives in the desktop module (access_module_posix.cpp), loaded once the
// window shows, when the session has a bus to find an accessibility bus on.
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/access.h"
#include "platform/access_module_posix.h"
#include "platform/log.h"
#include "platform/os.h"

namespace brasken {

namespace access {

void* desktopModule() {
  static void* module = []() -> void* {
    // Without a session bus there is no desktop session whose settings or accessibility bus
    // the module could serve (libdbus would otherwise try to start a bus through X11).
    std::string runtime = os::getEnv("XDG_RUNTIME_DIR");
    if (os::getEnv("DBUS_SESSION_BUS_ADDRESS").empty() &&
        (runtime.empty() || !os::fileInfo(runtime + "/bus")))
      return nullptr;
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return nullptr;
    std::string exe(buf, static_cast<size_t>(n));
    size_t slash = exe.rfind('/');
    std::string dir = exe.substr(0, slash), name = exe.substr(slash + 1);
    // Beside the executable (a build), a folder up (the tests' and benchmarks' builds), or
    // where the package installs it.
    for (const std::string& path : {dir + "/brasken-access.so", dir + "/../brasken-access.so",
                                    dir + "/../lib/" + name + "/modules/brasken-access.so"}) {
      if (!os::fileExists(path)) continue;
      if (void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return h;
      diag::note(
          "the desktop module %s does not load (%s): no screen reader's bridge, no "
          "high contrast",
          path.c_str(), dlerror());
      return nullptr;
    }
    diag::note(
        "no desktop module (brasken-access.so) beside %s: no screen reader's bridge, no "
        "high contrast",
        exe.c_str());
    return nullptr;
  }();
  return module;
}

struct Bridge::Impl {
  Bridge& bridge;
  Host host;
  std::function<void()> tell;
  bool listening = false;
  bool telling = false;  // inside tell(): questions meanwhile read the tree as it stands
  std::vector<Request> asked;
  std::unique_ptr<Side> side;

  explicit Impl(Bridge& b) : bridge(b) {
    host.tree = [this]() -> const Tree& {
      if (!listening && !telling && tell) {
        // The first question: from now on every frame tells its nodes; this one is told at once.
        listening = true;
        telling = true;
        tell();
        telling = false;
      }
      return bridge.tree_;
    };
    host.ask = [this](Request r) { asked.push_back(r); };
    host.listening = [this] { return listening; };
    host.actionName = [](Kind k) { return access::actionName(k); };
  }
};

Bridge::Bridge() : impl_(std::make_unique<Impl>(*this)) {}

Bridge::~Bridge() = default;

void Bridge::start(SDL_Window* window, const std::string& title, std::function<void()> tell) {
  Impl& im = *impl_;
  if (im.side) return;
  // The variable GTK also honours: no bridge at all.
  if (!os::getEnv("NO_AT_BRIDGE").empty()) return;
  void* module = desktopModule();
  auto make = module ? reinterpret_cast<SideMaker>(dlsym(module, sideMaker)) : nullptr;
  if (!make) return;
  im.host.window = window;
  im.host.title = title;
  im.tell = std::move(tell);
  im.side.reset(make(&im.host));
}

bool Bridge::listening() const { return impl_->listening; }

void Bridge::listen() { impl_->listening = true; }

bool Bridge::pump() { return impl_->side && impl_->side->pump(); }

void Bridge::update(std::vector<Node> frame, int scope) {
  Tree::Diff d = tree_.update(std::move(frame), scope);
  if (impl_->side) impl_->side->apply(d);
}

void Bridge::announce(const std::string& text) {
  Impl& im = *impl_;
  if (!im.side || !im.listening || text.empty()) return;
  im.side->announce(text);
}

void* Bridge::systemRoot() { return impl_->side ? impl_->side->systemRoot() : nullptr; }

std::vector<Request> Bridge::requests() {
  std::vector<Request> out;
  out.swap(impl_->asked);
  return out;
}

}  // namespace access

}  // namespace brasken
