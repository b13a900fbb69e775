// Shared test helpers: the parts that every system shares. Processes, the environment and the
// X server live in testutil_posix.cpp and testutil_windows.cpp.
#include "testutil.h"

#include <cairo.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace brasken {

namespace fs = std::filesystem;

namespace {

// Paths are UTF-8 inside; std::filesystem takes a plain string in the system's code page on
// Windows, so every conversion goes through char8_t.
fs::path u8path(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }

// The inverse of u8path: the text is UTF-8 on every system, and the copy only turns char8_t units
// into char.
std::string u8text(const fs::path& p) {
  std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
}

}  // namespace

// Draws random names until one gives a new folder. create_directory returns false for a folder
// that already exists, so a name in use leads to another draw instead of a shared folder. After
// 100 failures path_ stays empty.
TempDir::TempDir() {
  fs::path base = fs::temp_directory_path();
  std::random_device rd;
  std::mt19937_64 gen((static_cast<uint64_t>(rd()) << 32) ^ rd());
  for (int i = 0; i < 100; i++) {
    char name[32];
    std::snprintf(name, sizeof name, "brasken-test-%08llx",
                  static_cast<unsigned long long>(gen() & 0xffffffffu));
    std::error_code ec;
    if (fs::create_directory(base / name, ec)) {
      path_ = u8text(base / name);
      return;
    }
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  // Without a folder of its own there is nothing to remove.
  if (!path_.empty()) removeTree(path_);
}

std::string TempDir::write(const std::string& rel, const std::string& content) const {
  fs::path p = u8path(path_) / u8path(rel);
  fs::create_directories(p.parent_path());
  // Binary mode keeps Windows from writing \n as \r\n. The temporary stream closes at the end of
  // this statement, before the path is handed out.
  std::ofstream(p, std::ios::binary) << content;
  return u8text(p);
}

std::string TempDir::mkdir(const std::string& rel) const {
  fs::path p = u8path(path_) / u8path(rel);
  fs::create_directories(p);
  return u8text(p);
}

// A file that cannot be opened reads as "", just like an empty one.
std::string slurp(const std::string& path) {
  std::ifstream f(u8path(path), std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

Surface readPNG(const std::string& path) {
  Surface s(cairo_image_surface_create_from_png(path.c_str()));
  // Cairo reports failure through an error surface, not a null pointer, so the status has to be
  // asked.
  if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  return s;
}

// Takes each pixel as a native 32-bit word with red in bits 16 to 23, green in 8 to 15 and blue in
// 0 to 7: 0xFF336699 gives 0x33, 0x66, 0x99. Inside the picture alpha is reported as 255, whatever
// the surface holds.
Colour pixel(cairo_surface_t* s, int x, int y) {
  if (!s || x < 0 || y < 0 || x >= cairo_image_surface_get_width(s) ||
      y >= cairo_image_surface_get_height(s))
    return Colour{0, 0, 0, 0};
  cairo_surface_flush(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  uint32_t v =
      *reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(s) + x * 4);
  return Colour{static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                static_cast<uint8_t>(v), 255};
}

std::string hex(Colour c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
  return buf;
}

// Only builds the paths and creates no folder; tempVar is left out, so the temporary folder stays
// the inherited one.
std::map<std::string, std::string> ownFolders(const std::string& dir) {
  return {{homeVar, dir + "/home"}, {configVar, dir + "/config"}, {cacheVar, dir + "/cache"}};
}

}  // namespace brasken
