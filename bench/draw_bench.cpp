// Time to draw one whole frame of the progress screen with the output panel open, at scale 1
// and 2, without a window: the frame loop draws on every tick, so this is the launcher's
// steady cost during a build.
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <memory>
#include <vector>

#include "app/app.h"
#include "base/i18n.h"
#include "base/text.h"
#include "platform/os.h"

using namespace brasken;

namespace {

// The process's CPU time, which other work on a shared machine inflates less than the wall
// clock (on Windows, std::clock is the wall clock).
double cpuMs() { return static_cast<double>(std::clock()) * 1e3 / CLOCKS_PER_SEC; }

double at(std::vector<double>& v, double q) {
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(static_cast<double>(v.size()) * q)];
}

// Output as a real setup prints it: short progress lines, and compiler commands far wider
// than the panel, which fit has to shorten.
std::vector<std::string> output() {
  std::vector<std::string> out;
  for (int i = 0; i < 13; i++) {
    if (i % 3 == 0) {
      std::string cmd =
          text::strf("[%d/412] /usr/bin/c++ -DENGINE_VERSION=1.3 -DUSE_SDL=1", 30 + i);
      for (int j = 0; j < 24; j++)
        cmd += text::strf(" -I/home/someone/brasken/marrowvale/src/module%d/include", j);
      cmd += text::strf(
          " -O2 -g -std=c++20 -c /home/someone/brasken/marrowvale/src/engine/part%d.cpp", i);
      out.push_back(cmd);
    } else {
      out.push_back(text::strf(
          "[%d/412] Building CXX object src/engine/CMakeFiles/engine.dir/part%d.cpp.o", 30 + i, i));
    }
  }
  out.push_back("");
  return out;
}

// The same output as a setup prints it in the user's language: messages in Japanese, Chinese,
// Hindi, Thai and Arabic, paths with them, and emoji, which the system's fonts draw.
const char* const spoken[] = {
    "  エラー: ツールチェーンが見つかりません (/home/田中/ゲーム/src)",
    "  缺少工具：编译失败，请安装编译器 👍",
    "  हिन्दी में संदेश: निर्माण विफल",
    "  ภาษาไทย: การติดตั้งล้มเหลว",
    "  عربى: تعذر العثور على المترجم hello world 123",
    "  done 👍🏽 👨‍👩‍👧 🇯🇵 ✅",
};

std::vector<std::string> spokenOutput() {
  std::vector<std::string> out = output();
  for (size_t i = 0; i + 1 < out.size(); i += 2) out[i] = spoken[(i / 2) % std::size(spoken)];
  return out;
}

void run(double k, bool scripts, bool telling) {
  auto a = std::make_unique<App>();
  // As with a screen reader's client listening: each frame tells its tree, which is diffed
  // against the last frame's (the system's own bridge, which turns the changes into events,
  // is not started here).
  if (telling) a->a11y.listen();
  if (auto st = a->paint.fonts.load(); !st) {
    std::fprintf(stderr, "%s\n", st.error().msg.c_str());
    return;
  }
  a->paint.k = k;
  a->m.Title = "Marrow Vale";
  a->m.Repo = "quenby/marrowvale";
  a->accent = ui::rgb(0x3c9a2e);
  a->setScreen(scWork);
  a->details = true;
  a->progress.step = 42, a->progress.steps = 412;
  a->progress.stepText = "Building CXX object src/engine/CMakeFiles/engine.dir/renderer.cpp.o";
  a->progress.start = std::chrono::system_clock::now() - std::chrono::seconds(754);
  std::vector<std::string> lines = scripts ? spokenOutput() : output();
  a->progress.takeLines(lines);

  int w = static_cast<int>(LW * k), h = static_cast<int>(LH * k);
  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
  CairoPtr cr(cairo_create(surface.get()));
  Image img{surface.get(), cr.get(), w, h};

  // Whole frames; then, as in a build, with a line of output every third frame, drawn whole and
  // on the window's kept target, where only what changed is redrawn (the sweep moves every frame).
  for (auto [withLines, kept] : {std::pair{false, false}, {true, false}, {true, true}}) {
    for (int i = 0; i < 30; i++, a->frame++) a->Draw(img);
    std::vector<double> wall, cpu;
    for (int i = 0; i < 300; i++, a->frame++) {
      bool newLine = withLines && i % 3 == 0;
      if (newLine) {
        lines.back() = "[" + std::to_string(i) + "/300] Building CXX object src/engine/part" +
                       std::to_string(i) + ".cpp.o";
        if (scripts && i % 2 == 0)
          lines.back() = spoken[(i / 6) % std::size(spoken)] + lines.back();
        lines.emplace_back();
      }
      img.kept = kept;
      auto t0 = std::chrono::steady_clock::now();
      double c0 = cpuMs();
      // The frame copies the build's progress when it changed, as the build's own frames do.
      if (newLine) a->progress.takeLines(lines);
      a->Draw(img);
      cairo_surface_flush(surface.get());
      cpu.push_back(cpuMs() - c0);
      wall.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::printf(
        "work screen, details open, scale %.0f, %zu frames%s%s%s%s: wall median %.2f ms, p95 %.2f"
        " ms; cpu median %.2f ms, p95 %.2f ms\n",
        k, wall.size(), telling ? ", telling the tree" : "",
        scripts ? ", output in many scripts" : "", withLines ? ", a line every third" : "",
        kept ? ", redrawing what changed" : "", at(wall, 0.5), at(wall, 0.95), at(cpu, 0.5),
        at(cpu, 0.95));
  }
}

}  // namespace

int main() {
  // The launcher's own texts in the language the system names, as the launcher speaks it.
  if (!i18n::use(i18n::choose(os::uiLanguages(), i18n::builtIn()), i18n::builtIn()))
    std::puts("no catalog for the system's language: English");
  std::printf("language: %s\n", i18n::language().c_str());
  for (bool scripts : {false, true}) {
    run(1, scripts, false);
    run(2, scripts, false);
  }
  run(1, false, true);
  run(1, true, true);
}
