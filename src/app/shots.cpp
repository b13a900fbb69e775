// The screenshot mode's script and pictures; see shots.h.
#include "app/shots.h"

#include <cairo.h>

#include <memory>
#include <utility>

#include "base/i18n.h"
#include "base/text.h"
#include "platform/os.h"

namespace brasken {

namespace {

const char* const sampleSteps[] = {
    "[2/11] Checking the game files",
    "[3/11] Fetching the toolchain",
    "[4/11] Taking the game apart",
};

std::vector<std::string> sampleLines() {
  return {sampleSteps[0],
          "  Already in game\\ (skipping).",
          "",
          sampleSteps[1],
          "  Already done (skipping).",
          "",
          sampleSteps[2],
          "  Disassembling..."};
}

// A folder under the temporary folder that passes the manifest's test, laid out as a Steam
// library holds the game. Left behind at exit; failures only show as a game not found.
std::string sampleGame(const manifest& m) {
  std::string folder =
      os::join({os::tempDir(), "SteamLibrary", "steamapps", "common", m.Game.Steam});
  // What cannot be made shows only as a game not found.
  (void)os::mkdirAll(folder, 0755);
  for (const auto& f : m.Game.Files) {
    std::string name = f.substr(0, f.find('|'));
    std::string real;
    for (char c : name) {
      if (c == '*')
        real += "game";
      else if (c == '?')
        real += 'x';
      else
        real += c;
    }
    std::string path = os::join({folder, real});
    // As above: a sample file that cannot be made shows as the game not found.
    (void)os::mkdirAll(os::dirOf(path), 0755);
    (void)os::writeFileAtomic(path, "", 0644);
  }
  return folder;
}

cairo_status_t toFile(void* file, const unsigned char* data, unsigned int length) {
  auto* f = static_cast<os::OutFile*>(file);
  if (!f->write(std::string_view(reinterpret_cast<const char*>(data), length)))
    return CAIRO_STATUS_WRITE_ERROR;
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

Shots::Shots(App& a, std::string dir) : a_(a), dir_(std::move(dir)) { a_.wholeFrames = true; }

bool Shots::Update() {
  // The script's end is a close on the tick after its last scene, as a click on the window's
  // close button would be.
  if (ending_) a_.quitting = true;
  // The record counts the tick that this Update is.
  if (!ending_ && (a_.frame + 1) % 8 == 1) scene();
  // Every tick is drawn, so that each scene reaches its picture.
  window::requestFrame();
  return a_.Update();
}

void Shots::Draw(Image& dst) {
  a_.Draw(dst);
  if (a_.frame % 8 == 7) picture(dst);
}

void Shots::scene() {
  App& a = a_;
  if (a.scr() == scPick) {
    // The all-games mode has one scene, the picker as it opens.
    if (n_ > 0) ending_ = true;
    return;
  }
  std::string game = n_ == 0 ? sampleGame(a.m) : "";

  std::vector<std::string> lines = sampleLines();
  Progress& progress = a.progress;
  progress.start = std::chrono::system_clock::now() - std::chrono::seconds(754);
  progress.takeLines(lines);
  progress.step = 4;
  progress.steps = 11;
  progress.stepText = std::string(sampleSteps[2]).substr(7);
  a.msg.clear();
  switch (n_) {
    case 0:
      a.setScreen(scStart);
      a.st.Game = game;
      a.found = i18n::tr("Found in your Steam library");
      break;
    case 1:
      a.setScreen(scStart);
      a.st.Game.clear();
      break;
    case 2:
    case 3:
      a.setScreen(scWork);
      a.details = n_ == 3;
      break;
    case 4:
      a.setScreen(scDone);
      a.launchers = {
          os::join({a.repoDir(), (a.m.Title.empty() ? "Sample" : a.m.Title) + " (brasken).cmd"}),
          os::join({a.repoDir(), "Map Editor (brasken).cmd"})};
      break;
    case 5: {
      a.setScreen(scFail);
      a.logPath = "x";
      // Short enough that the log panel shows the last line whole.
      progress.reason =
          "No C++ compiler was found. Install one from your system's packages, then try again.";
      std::vector<std::string> more = {"",
                                       "[1/11] Checking what is installed",
                                       "  git 2.43 found.",
                                       "  cmake 3.28 found.",
                                       "  No C++ compiler found.",
                                       "",
                                       "Setup stopped: " + progress.reason};
      lines.insert(lines.end(), more.begin(), more.end());
      progress.takeLines(lines);
      break;
    }
    case 6:
      if (a.m.Choices.empty()) {
        ending_ = true;
        break;
      }
      a.setScreen(scChoose);
      a.st.Picked.emplace();
      for (size_t i = 0; i < a.m.Choices.size(); i += 4) a.st.Picked->push_back(a.m.Choices[i].ID);
      break;
    default: ending_ = true;
  }
}

void Shots::picture(Image& dst) {
  // The window library may draw more than once per tick; the first frame is the picture.
  if (pictured_ == a_.frame) return;
  pictured_ = a_.frame;
  // The frame is opaque: copied into a buffer without alpha, the PNG is plain true colour.
  cairo_surface_flush(dst.surface);
  SurfacePtr pic(cairo_image_surface_create(CAIRO_FORMAT_RGB24, dst.w, dst.h));
  {
    CairoPtr cr(cairo_create(pic.get()));
    cairo_set_source_surface(cr.get(), dst.surface, 0, 0);
    cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr.get());
  }
  cairo_surface_flush(pic.get());

  // A picture that cannot be written is missing from the folder, where the user looks for it.
  (void)os::mkdirAll(dir_, 0755);
  std::string path = os::join({dir_, text::strf("screen-%lld.png", static_cast<long long>(n_))});
  if (auto f = os::openTrunc(path, 0666)) {
    (void)cairo_surface_write_to_png_stream(pic.get(), toFile, &*f);
    (void)f->close();
  }
  n_++;
}

}  // namespace brasken
