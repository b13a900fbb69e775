// Unpacking: the input is an archive, unpacked into a fresh folder deep inside a temporary root
// of its own, once by this system's name rules and once by Windows' (which refuse drives,
// streams and device names everywhere), from its file and as it arrives (in parts whose sizes
// the input's first byte chooses). Whatever the archive holds, nothing appears anywhere in
// the root outside the output folder, no link is made, and under Windows' rules no name that
// Windows reads otherwise is written.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/os.h"
#include "sources/unzip.h"
#include "sources/unzip_stream.h"

using namespace brasken;

namespace fs = std::filesystem;

namespace {

// Whether p is base or lies below it, element by element.
bool within(const fs::path& p, const fs::path& base) {
  auto [b, q] = std::mismatch(base.begin(), base.end(), p.begin(), p.end());
  return b == base.end();
}

// What unpacking left anywhere in root: only out's content, the archive and the folders on
// the way to out may be there.
void check(const fs::path& root, const fs::path& out, bool windowsNames) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) std::abort();
    const fs::path& p = it->path();
    fs::path rel = p.lexically_relative(root);
    bool onTheWay = rel == "a.zip" || within(out, p);
    bool inside = within(p, out) && p != out;
    if (!onTheWay && !inside) std::abort();
    if (it->is_symlink()) std::abort();
    if (inside && windowsNames && !os::plainNames(p.filename().string(), true)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fs::path root =
      fs::temp_directory_path() / ("brasken-fuzz-unzip-" + std::to_string(getpid()));
  // Deep enough that an entry climbing out of the output folder by a few ".." lands in the
  // root, where it would be seen.
  static const fs::path out = root / "a" / "b" / "c" / "d" / "e" / "f" / "out";
  for (bool windowsNames : {false, true}) {
    fs::remove_all(root);
    fs::create_directories(out.parent_path());
    {
      std::ofstream f(root / "a.zip", std::ios::binary);
      f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    (void)sources::unzip((root / "a.zip").string(), out.string(), nullptr, windowsNames);
    check(root, out, windowsNames);
    fs::remove_all(out);
    {
      // The outcome does not matter, only what it leaves.
      sources::StreamUnzip un(out.string(), nullptr, windowsNames);
      size_t part = size > 0 ? 1 + data[0] % 64 : 1;
      std::string_view all(reinterpret_cast<const char*>(data), size);
      Status st;
      for (size_t k = 0; k < all.size() && st; k += part) st = un.take(all.substr(k, part));
      if (st) st = un.finish();
      if (st || !un.broken()) (void)un.place((root / "a.zip").string());
    }
    check(root, out, windowsNames);
  }
  fs::remove_all(root);
  return 0;
}
