// Unpacking: the input is an archive, unpacked into a fresh folder; whatever it holds, nothing
// appears outside that folder and no link is made.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "sources/unzip.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fs::path base =
      fs::temp_directory_path() / ("brasken-fuzz-unzip-" + std::to_string(getpid()));
  fs::remove_all(base);
  fs::create_directories(base / "in");
  {
    std::ofstream f(base / "a.zip", std::ios::binary);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  (void)unzip((base / "a.zip").string(), (base / "in" / "out").string());
  for (const auto& e : fs::directory_iterator(base))
    if (e.path().filename() != "a.zip" && e.path().filename() != "in") std::abort();
  for (const auto& e : fs::directory_iterator(base / "in"))
    if (e.path().filename() != "out") std::abort();
  if (fs::exists(base / "in" / "out"))
    for (const auto& e : fs::recursive_directory_iterator(base / "in" / "out"))
      if (e.is_symlink()) std::abort();
  fs::remove_all(base);
  return 0;
}
