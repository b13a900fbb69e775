// The application record: creating it, and the frame loop's Update and Layout.
#include "app/app.h"

#include <chrono>
#include <thread>

#include "build/session.h"
#include "platform/os.h"
#include "platform/term.h"
#include "ui/draw.h"

Result<std::unique_ptr<App>> newApp(bool allGames) {
  auto a = std::make_unique<App>();
  const EmbeddedFont* fonts[3] = {&fontRegular, &fontBold, &fontMono};
  for (int i = 0; i < 3; i++) {
    auto src = loadFont(fonts[i]->data, fonts[i]->size);
    if (!src) return fail(src.error());
    a->srcs[static_cast<size_t>(i)] = *src;
  }
  setEnv("BRASKEN_LAUNCHER", "1");

  if (allGames) {
    auto games = loadCatalog();
    if (!games) return fail(wrap("catalog.json", games.error()));
    a->games = std::move(*games);
    a->isBuilt.assign(a->games->size(), false);
    a->toPicker();
    return a;
  }
  auto mf = loadManifest(embeddedManifest);
  if (!mf) return fail(wrap("launcher.json", mf.error()));
  a->load(*mf);
  return a;
}

void App::queue(action fn) {
  std::lock_guard lock(mu);
  later.push_back(std::move(fn));
}

void App::setScreen(screen s) {
  std::lock_guard lock(mu);
  scr = s;
}

bool App::Update() {
  frame++;
  window::Input& in = window::input();
  if (in.closeRequested || quitting) {
    std::lock_guard k(killMu);
    int64_t p = 0;
    // A setup that is being started has no pid yet: it gets a moment to show one.
    for (int i = 0; i < 100; i++) {
      {
        std::lock_guard lock(mu);
        if (job) job->cancelled = true;
        p = pid;
        if (p != 0 || !job || job->ended) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (p != 0) term::Kill(p);
    return true;
  }

  std::vector<action> todo;
  {
    std::lock_guard lock(mu);
    todo.swap(later);
  }
  for (auto& fn : todo) fn();
  bool changed = !todo.empty() || !shots.empty();
  if (buildWaiting) {
    bool ended;
    {
      std::lock_guard lock(mu);
      ended = !job || job->ended;
    }
    if (ended) {
      build();
      changed = true;
    }
  }
  {
    std::lock_guard lock(mu);
    // The progress screen keeps moving on every tick: its sweep, its clock, the setup's output.
    changed = changed || scr == scWork || newTag != shownTag;
    shownTag = newTag;
  }

  if (!shots.empty()) shotScene();

  hits = nextHits;
  if (scr != focusScreen) {
    focusScreen = scr;
    focus = focusTag = -1;
    dragging = false;
  }
  if (in.justPressed) {
    in.justPressed = false;
    // A click puts the keyboard's ring away.
    ring = false;
    focus = focusTag = -1;
    int x = static_cast<int>(static_cast<double>(in.pressX) / k);
    int y = static_cast<int>(static_cast<double>(in.pressY) / k);
    for (const auto& h : hits) {
      if (h.r.contains(x, y)) {
        // The action may draw no new list before the next frame; keep it alive while it runs.
        action fn = h.fn;
        fn();
        changed = true;
        break;
      }
    }
  }
  if (!in.keys.empty()) {
    std::vector<window::KeyPress> presses;
    presses.swap(in.keys);
    in.keys = keys(presses);
    changed = true;
  }
  if (scr == scPick) {
    if (in.wheel != 0) {
      scrollPick(pickTop - 3 * static_cast<int64_t>(in.wheel));
      changed = true;
    }
    if (dragging && !in.leftHeld) dragging = false;
    if (dragging) {
      dragPick();
      changed = true;
    }
  }
  in.wheel = 0;
  window::setCursorHand(hover);
  if (changed) window::requestFrame();
  return false;
}

Size App::Layout(int outsideW, int outsideH) {
  k = window::input().scale;
  return Size{static_cast<int>(static_cast<double>(outsideW) * k),
              static_cast<int>(static_cast<double>(outsideH) * k)};
}
