// A setup's output as the screen gets it: held back where a read ends mid-sequence, cleaned,
// then cut into lines. The input's first byte picks where a second read begins; the lines must
// be the same as from one read, valid UTF-8, free of ESC and other control bytes, and bounded.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app.h"
#include "build.h"
#include "term/term.h"
#include "text.h"

namespace {

std::vector<std::string> screenLines(const std::vector<std::string_view>& reads) {
  App a;
  auto j = std::make_shared<BuildJob>();
  a.job = j;
  for (auto r : reads) a.take(*j, r);
  a.takeRest(*j);
  return {a.lines.begin(), a.lines.end()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  size_t cut = data[0] % (text.size() + 1);
  auto one = screenLines({text});
  if (screenLines({text.substr(0, cut), text.substr(cut)}) != one) std::abort();
  if (one.size() > 5000) std::abort();
  for (const auto& line : one) {
    if (line.size() > 16384 + 4) std::abort();
    for (size_t i = 0; i < line.size();) {
      Rune r = decodeRune(line, i);
      if (r.r < 0x20 || r.r == 0x7f) std::abort();
      if (r.r == 0xFFFD && r.len == 1) std::abort();
      i += r.len;
    }
  }
  return 0;
}
