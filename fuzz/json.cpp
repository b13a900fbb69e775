// The JSON readers of the manifest, the catalog and the state file: any bytes end in a record or
// an error; a state file that reads is written back and reads the same.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "game/manifest.h"
#include "game/state.h"

using namespace brasken;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  manifest m;
  (void)game::decodeManifest(text, m);
  (void)game::decodeCatalog(text);
  state st;
  if (game::decodeState(text, st)) {
    state again;
    if (!game::decodeState(game::encodeState(st), again) || again.Root != st.Root ||
        again.Game != st.Game || again.Built != st.Built || again.Picked != st.Picked)
      std::abort();
  }
  return 0;
}
