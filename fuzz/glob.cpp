// File-name patterns against names: the input is "pattern NUL name". A valid pattern without
// special characters matches exactly the name it spells.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/glob.h"

using namespace brasken;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  size_t nul = in.find('\0');
  std::string_view pattern = in.substr(0, nul),
                   name = nul == std::string_view::npos ? "" : in.substr(nul + 1);
  auto m = os::matchName(pattern, name);
  if (m && !os::hasMeta(pattern) && *m != (pattern == name)) std::abort();
  auto again = os::matchName(pattern, name);
  if (m.has_value() != again.has_value() || (m && *m != *again)) std::abort();
  return 0;
}
