// The all-games picker with a catalog of 5,000 games on 20 platforms, without a window: a
// frame at scale 2 (scrolled to the middle), one keystroke of search, entering the picker
// (which reads every game's state file), and the memory the catalog adds over the sample one.
#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "base/text.h"
#include "game/manifest.h"
#include "platform/os.h"

using namespace brasken;

namespace {

using clock_type = std::chrono::steady_clock;

double ms(clock_type::time_point t0) {
  return std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
}

double at(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(static_cast<double>(v.size()) * q)];
}

// Resident memory in MB, from the kernel's own count.
double residentMB() {
  std::ifstream f("/proc/self/statm");
  long pages = 0, resident = 0;
  f >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

// The same titles and platforms as the tests' generated catalog.
std::vector<entry> generated(int count, int plats) {
  const char* first[] = {"Île",    "Crâne",    "Ærø",   "Über",   "Øresund", "Ñandú", "Šumava",
                         "Łódź",   "Ångström", "Fjörð", "Marrow", "Tide",    "Ashen", "Pellucid",
                         "Corvid", "Glass",    "Quill", "Salt",   "Ember",   "Hollow"};
  const char* second[] = {"Vale",    "Lanterns", "Derby",    "Run",   "Saga",
                          "Harbour", "Reach",    "Tower",    "Keep",  "Drift",
                          "Grove",   "Depths",   "Crossing", "Spire", "Wake"};
  const char* names[] = {"PC",     "N64",       "GameCube", "Wii",  "PS1",  "PS2",   "PSP",
                         "Saturn", "Dreamcast", "Genesis",  "SNES", "NES",  "GBA",   "DS",
                         "3DS",    "Xbox",      "Xbox 360", "PS3",  "Vita", "Switch"};
  std::vector<entry> out;
  for (int i = 1; i <= count; i++) {
    out.push_back({text::strf("gen/game%d", i),
                   text::strf("%s %s %d", first[(i - 1) % 20], second[(i - 1) / 20 % 15], i),
                   names[(i - 1) % plats]});
  }
  return out;
}

std::unique_ptr<App> makeApp(double k) {
  auto a = std::make_unique<App>();
  (void)a->paint.fonts.load();
  a->paint.k = k;
  return a;
}

}  // namespace

int main() {
  // State files under a folder of our own, a tenth of the games built.
  char dir[] = "/tmp/brasken-pick-bench-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  setenv("XDG_CONFIG_HOME", dir, 1);
  std::string states = std::string(dir) + "/brasken-launcher";
  (void)os::mkdirAll(states, 0755);
  for (int i = 1; i <= 5000; i += 10)
    (void)os::writeFileAtomic(text::strf("%s/game%d.json", states.c_str(), i), R"({"built": "v1"})",
                              0644);

  double k = 2;
  int w = static_cast<int>(LW * k), h = static_cast<int>(LH * k);
  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
  CairoPtr cr(cairo_create(surface.get()));
  Image img{surface.get(), cr.get(), w, h};

  // The sample catalog first, for the memory baseline; then the same record takes the big one.
  auto a = makeApp(k);
  a->games = *game::loadCatalog();
  a->toPicker();
  for (int i = 0; i < 10; i++, a->frame++) a->Draw(img);
  double before = residentMB();

  a->games = generated(5000, 20);
  std::vector<double> enter;
  for (int i = 0; i < 20; i++) {
    auto t0 = clock_type::now();
    a->toPicker();
    enter.push_back(ms(t0));
  }

  a->Draw(img);
  a->picker.top = a->picker.allRows / 2;
  for (int i = 0; i < 30; i++, a->frame++) a->Draw(img);
  std::vector<double> still;
  for (int i = 0; i < 300; i++, a->frame++) {
    auto t0 = clock_type::now();
    a->Draw(img);
    cairo_surface_flush(surface.get());
    still.push_back(ms(t0));
  }
  std::vector<double> frames;
  for (int i = 0; i < 300; i++, a->frame++) {
    // Scrolling a row every frame: rows come into view that were never drawn before.
    a->picker.top = (a->picker.allRows / 2 + i) % a->picker.allRows;
    auto t0 = clock_type::now();
    a->Draw(img);
    cairo_surface_flush(surface.get());
    frames.push_back(ms(t0));
  }
  double after = residentMB();

  // One keystroke: the search grows by a letter and the list is worked out again.
  std::vector<double> keys;
  const std::string typed = "lodz harbour 1";
  for (int round = 0; round < 20; round++) {
    for (size_t n = 1; n <= typed.size(); n++) {
      a->picker.search = typed.substr(0, n);
      auto t0 = clock_type::now();
      (void)a->picker.shown(*a->games);
      keys.push_back(ms(t0));
    }
    a->picker.search.clear();
    (void)a->picker.shown(*a->games);
  }

  std::printf(
      "picker, 5000 games, scale 2, %zu frames standing still: median %.2f ms, p95 %.2f ms\n",
      still.size(), at(still, 0.5), at(still, 0.95));
  std::printf(
      "picker, 5000 games, scale 2, %zu frames scrolling a row each: median %.2f ms, p95 %.2f ms\n",
      frames.size(), at(frames, 0.5), at(frames, 0.95));
  std::printf("search, one keystroke over 5000 titles: median %.3f ms, p95 %.3f ms\n",
              at(keys, 0.5), at(keys, 0.95));
  std::printf("entering the picker (5000 state files looked for): median %.1f ms, p95 %.1f ms\n",
              at(enter, 0.5), at(enter, 0.95));
  std::printf("memory over the sample catalog: %+.1f MB (%.1f MB resident)\n", after - before,
              after);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
