// UTF-8 helpers and slugs: decoding never stalls or overruns, lowering keeps valid text
// valid, and a slug holds only a-z, 0-9 and inner hyphens.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/text.h"
#include "platform/desktop.h"

using namespace brasken;

namespace {

bool validUTF8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    text::Rune r = text::decodeRune(s, i);
    if (r.len == 0 || i + r.len > s.size()) std::abort();
    if (r.r == 0xFFFD && r.len == 1 && static_cast<unsigned char>(s[i]) >= 0x80) return false;
    i += r.len;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string s(reinterpret_cast<const char*>(data), size);
  bool valid = validUTF8(s);
  std::string low = text::lower(s);
  if (valid && !validUTF8(low)) std::abort();
  std::string up = text::upperFirst(s);
  if (valid && !validUTF8(up)) std::abort();
  std::string sl = desktop::slug(s);
  for (char c : sl)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) std::abort();
  if (!sl.empty() && (sl.front() == '-' || sl.back() == '-' || sl.find("--") != std::string::npos))
    std::abort();
  (void)text::trimSpace(s);
  return 0;
}
