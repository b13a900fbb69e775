// A setup's output as the screen and the build log get it: held back where a read ends
// mid-sequence, then cleaned and cut into lines in one pass. The input's first byte picks where
// a second read begins; the lines must be the same as from one read, the same as those of the
// cleaner's text, valid UTF-8, free of ESC and other control bytes, and bounded; the log must
// hold what the cleaner makes of each read, with every CR a line end.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/text.h"
#include "builds/escapes.h"
#include "builds/output.h"
#include "platform/os.h"

using namespace brasken;

namespace {

struct Screen {
  std::vector<std::string> lines;
  std::string lastStop, stepText;
  int64_t step = 0, steps = 0;
  bool operator==(const Screen&) const = default;
};

Screen seen(const Output& o) {
  return {{o.lines.begin(), o.lines.end()}, o.lastStop, o.stepText, o.step, o.steps};
}

Screen screenOf(const std::vector<std::string_view>& reads) {
  Output o;
  for (auto r : reads) o.take(r);
  o.takeRest();
  return seen(o);
}

// The build log of the reads, and what the cleaner makes of the same reads.
std::string logOf(const std::vector<std::string_view>& reads) {
  static const std::string path =
      (std::filesystem::temp_directory_path() / "fuzz-output.log").string();
  Feed build;
  auto f = os::openTrunc(path, 0600);
  if (!f) std::abort();
  build.log.open(std::move(*f));
  for (auto r : reads) build.take(r);
  build.takeRest();
  if (!build.log.close()) std::abort();
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string cleanedLog(const std::vector<std::string_view>& reads) {
  auto lineEnds = [](std::string s) {
    std::replace(s.begin(), s.end(), '\r', '\n');
    return s;
  };
  std::string carry, want;
  for (auto r : reads) want += lineEnds(term::Clean(builds::takeWhole(carry, r)));
  return want + lineEnds(term::Clean(carry));
}

// The same text cleaned first, whole: out then meets no escape sequence.
Screen screenOfCleaned(std::string_view text) {
  Output o;
  o.out(term::Clean(text));
  return seen(o);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  size_t cut = data[0] % (text.size() + 1);
  auto one = screenOf({text});
  if (screenOf({text.substr(0, cut), text.substr(cut)}) != one) std::abort();
  if (screenOfCleaned(text) != one) std::abort();
  std::vector<std::string_view> two = {text.substr(0, cut), text.substr(cut)};
  if (logOf(two) != cleanedLog(two)) std::abort();
  if (one.lines.size() > 5000) std::abort();
  for (const auto& line : one.lines) {
    if (line.size() > 16384 + 4) std::abort();
    for (size_t i = 0; i < line.size();) {
      text::Rune r = text::decodeRune(line, i);
      if (r.r < 0x20 || r.r == 0x7f) std::abort();
      if (r.r == 0xFFFD && r.len == 1) std::abort();
      i += r.len;
    }
  }
  return 0;
}
