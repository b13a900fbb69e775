// Steam's library file: any bytes give a list of paths, none of them empty.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "game/steam_library.h"

using namespace brasken;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const auto& p :
       game::libraryPaths(std::string_view(reinterpret_cast<const char*>(data), size)))
    if (p.empty()) std::abort();
  return 0;
}
