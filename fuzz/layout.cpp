// Laying out text of any bytes: shaping, wrapping and fitting never fail, every glyph points
// into the text, and a fitted line fits or is as short as a cut may make it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/text.h"
#include "ui/fonts.h"
#include "ui/shaping.h"
#include "ui/text_layout.h"

using namespace brasken;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fonts* fonts = [] {
    auto* f = new Fonts;
    if (!f->load()) std::abort();
    return f;
  }();
  std::string s(reinterpret_cast<const char*>(data), size);
  for (int kind : {regular, mono}) {
    Face& f = fonts->face(13, kind);
    for (const GlyphAt& g : ui::shape(f, s))
      if (g.cluster >= s.size()) std::abort();
    for (const std::string& line : ui::wrapText(f, 1, s, 120))
      if (line.find('\n') != std::string::npos) std::abort();
    // Too wide only when nothing shorter is allowed: two clusters each side of " … ".
    std::string fitted = ui::fitText(f, 1, s, 200);
    if (ui::textWidth(f, 1, fitted) > 200 && fitted != s && text::graphemeStarts(fitted).size() > 8)
      std::abort();
  }
  return 0;
}
