// The application record: creating it, and the frame loop's Update and Layout.
#include "app/app.h"

#include "app/settings.h"
#include "app/trace.h"
#include "platform/os.h"

namespace brasken {

App::App() : commit(brasken::commit), host{webBase, apiBase, rawBase} {}

namespace app {

Result<std::unique_ptr<App>> newApp(bool allGames) {
  auto a = std::make_unique<App>();
  if (auto st = a->paint.fonts.load(); !st) return fail(st.error());
  os::setEnv("BRASKEN_LAUNCHER", "1");

  if (allGames) {
    auto games = game::loadCatalog();
    if (!games) return fail(wrap("catalog.json", games.error()));
    a->games = std::move(*games);
    a->toPicker();
    return a;
  }
  auto mf = game::loadManifest(embeddedManifest);
  if (!mf) return fail(wrap("launcher.json", mf.error()));
  a->load(*mf);
  return a;
}

}  // namespace app

void App::setScreen(screen s) {
  // The focus and a drag belong to the screen they began on.
  if (s != scr_) {
    focus.clear();
    picker.dragging = false;
  }
  scr_ = s;
  // A build whose progress is no longer shown counts as cancelled when it ends.
  if (s != scWork) session.leave();
}

void App::checkRelease(const std::string& running) {
  tasks_.start([this, repo = m.Repo, api = host.api, running] {
    // A check that fails shows nothing: the notice is for when the code host answers.
    auto r = sources::latestFrom(api, repo, running);
    if (!r || !*r) return;
    inbox.post([this, found = **r] {
      newTag = found.tag;
      newURL = found.url;
    });
  });
}

std::pair<int, int> App::cursor() const {
  const window::Input& in = window::input();
  return {static_cast<int>(static_cast<double>(in.cursorX) / paint.k),
          static_cast<int>(static_cast<double>(in.cursorY) / paint.k)};
}

bool App::Update() {
  frame++;
  window::Input& in = window::input();
  if (in.closeRequested || quitting) {
    session.stop();
    return true;
  }
  // Taking the keyboard back, the window may find the system's wishes changed; the first time,
  // before the first frame, they are read once it shows (Opened).
  if (in.refocused || display::wishesMoved()) {
    in.refocused = false;
    if (opened_) heedWishes();
  }

  std::vector<Inbox::Action> todo = inbox.drain();
  for (auto& fn : todo) fn();
  bool changed = !todo.empty();
  if (buildWaiting && !session.running()) {
    build();
    changed = true;
  }
  // The progress screen keeps moving on every tick: its sweep, its clock, the setup's output.
  changed = changed || scr_ == scWork;

  // A screen reader's questions are answered here and between ticks (Serve); what it asks to
  // be done is done here, as a click or a key would do it.
  a11y.pump();
  hits = paint.hits();
  // What comes after a press waits for the frame that the press leads to, as keys do: it was
  // asked of what the screen showed then. A node that is gone by then is asked nothing.
  for (const access::Request& r : a11y.requests()) asked_.push_back(r);
  while (!asked_.empty()) {
    access::Request r = asked_.front();
    asked_.erase(asked_.begin());
    int at = a11y.tree().find(r.id);
    if (at < 0) continue;
    int64_t h = a11y.tree().nodes()[static_cast<size_t>(at)].hit;
    if (h < 0 || h >= static_cast<int64_t>(hits.size())) continue;
    changed = true;
    if (r.act == access::Act::focus) {
      focus.item = h;
      focus.tag = hits[static_cast<size_t>(h)].tag;
      focus.ring = true;
      continue;
    }
    action fn = hits[static_cast<size_t>(h)].fn;
    fn();
    break;
  }
  if (in.justPressed) {
    in.justPressed = false;
    // A click puts the keyboard's ring away.
    focus.ring = false;
    focus.clear();
    int x = static_cast<int>(static_cast<double>(in.pressX) / paint.k);
    int y = static_cast<int>(static_cast<double>(in.pressY) / paint.k);
    for (const auto& h : hits) {
      if (h.r.contains(x, y)) {
        // The action may draw no new list before the next frame; keep it alive while it runs.
        std::function<void()> fn = h.fn;
        fn();
        changed = true;
        break;
      }
    }
  }
  if (!in.keys.empty()) {
    std::vector<window::KeyPress> presses;
    presses.swap(in.keys);
    static const std::vector<entry> noGames;
    in.keys = focus.keys(presses, hits, scr_ == scWork, [this](const window::KeyPress& k) {
      if (scr_ == scWork) return typeToSetup(k);
      return scr_ == scPick && picker.key(k, focus, games ? *games : noGames);
    });
    changed = true;
  }
  if (scr_ == scPick) {
    if (picker.composing != in.composing) {
      picker.composing = in.composing;
      changed = true;
    }
    if (in.wheel != 0) {
      picker.scroll(picker.top - 3 * static_cast<int64_t>(in.wheel));
      changed = true;
    }
    if (picker.dragging && !in.leftHeld) picker.dragging = false;
    if (picker.dragging) {
      picker.drag(cursor().second);
      changed = true;
    }
  }
  in.wheel = 0;
  window::setCursorHand(paint.hover());
  if (changed) window::requestFrame();
  return false;
}

bool App::Serve() { return a11y.pump(); }

void App::Opened(SDL_Window* window) {
  opened_ = true;
  heedWishes();
  app::startMark("wishes");
  a11y.start(window, window::title(), [this] { tellNow(); });
  app::startMark("accessibility");
}

void App::heedWishes() {
  display::Wishes w = display::wishes();
  if (w == wishes) return;
  wishes = w;
  ui::lookFor(w);
  // Every pixel may change: no part of the last frame is kept.
  paint.forget();
  window::requestFrame();
}

Size App::Layout(int outsideW, int outsideH) {
  paint.k = window::input().scale;
  return Size{static_cast<int>(static_cast<double>(outsideW) * paint.k),
              static_cast<int>(static_cast<double>(outsideH) * paint.k)};
}

}  // namespace brasken
