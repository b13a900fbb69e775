// The screens with text from the user's world, drawn whole: no glyph that a frame shaped is a
// missing one. The test machine has the Noto fonts (Debian's fonts-noto-cjk, -core and
// -color-emoji; under Wine the same files in the prefix's Fonts folder).
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/app.h"
#include "base/text.h"
#include "canvas.h"
#include "testutil.h"
#include "ui/fonts.h"
#include "ui/shaping.h"

namespace brasken {

namespace {

// Wine registers no font that has only bitmaps, and Debian's one colour emoji font, Noto Color
// Emoji, is such a font: under Wine no font of the system holds an emoji. Windows has its own
// (Segoe UI Emoji, with outlines).
const char* const noEmojiUnderWine =
    "Wine lists no bitmap-only font, so no emoji font (Noto Color Emoji) under Wine: ";

// The screens with text from the user's world: a Korean game folder, a Japanese failure and
// output in many scripts, Chinese titles and a search being composed. No glyph that the frame
// shaped is a missing one, at scale 1 and 2. With BRASKEN_PICTURES set to a folder, the
// frames are written there as PNG pictures to look at.
TEST(Scripts, ScreensShowEveryScript) {
  const char* pictures = std::getenv("BRASKEN_PICTURES");
  for (double k : {1.0, 2.0}) {
    struct {
      const char* name;
      std::function<void(App&)> set;
    } scenes[] = {
        {"start-korean-path",
         [](App& a) {
           a.setScreen(scStart);
           a.st.Game = "/home/김철수/게임/Marrow Vale 마로우";
           a.found = "Found on this computer";
         }},
        {"failure-japanese",
         [](App& a) {
           a.setScreen(scFail);
           a.progress.reason = "セットアップが停止しました：コンパイラが見つかりません (exit 2)";
           a.progress.takeLines(std::vector<std::string>{
               "[3/11] ツールチェーンを取得しています", "  エラー: gcc が見つかりません",
               "  缺少工具：编译失败", "  हिन्दी में संदेश: निर्माण विफल", "  ภาษาไทย: ล้มเหลว",
               "  عربى hello world 123", "  done 👍🏽 👨‍👩‍👧 🇯🇵"});
         }},
        {"picker-chinese",
         [](App& a) {
           a.setScreen(scPick);
           a.games = {{"quenby/a", "骨谷传说", "PC"},
                      {"quenby/b", "星之海", "PC"},
                      {"quenby/c", "東方の冒険", "N64"},
                      {"quenby/d", "مغامرة", "PC"}};
           window::input() = window::Input{};
           window::input().composing = "gu";
           a.Update();
           window::input() = window::Input{};
         }},
    };
    for (const auto& scene : scenes) {
      SCOPED_TRACE(text::strf("%s at scale %g", scene.name, k));
      auto a = makeApp(k);
      scene.set(*a);
      Canvas c(k);
      a->Draw(c.img);
      int strings = 0, emojiBoxes = 0;
      for (const auto& [key, face] : a->paint.fonts.faces())
        for (const auto& [text, glyphs] : face->shaped) {
          strings++;
          for (const GlyphAt& g : *glyphs) {
            std::string_view rest = std::string_view(text).substr(g.cluster);
            std::u32string cluster =
                text::codePoints(rest.substr(0, text::graphemeStarts(rest)[1]));
            if (g.id == 0 && underWine() && text::emojiCluster(cluster)) {
              emojiBoxes++;
              continue;
            }
            EXPECT_NE(g.id, 0u) << "in \"" << text << "\"";
          }
        }
      EXPECT_GT(strings, 5);
      if (emojiBoxes > 0)
        std::printf("%s%d emoji drawn as boxes in %s\n", noEmojiUnderWine, emojiBoxes, scene.name);
      if (pictures)
        cairo_surface_write_to_png(c.surface.get(),
                                   text::strf("%s/%s-%g.png", pictures, scene.name, k).c_str());
    }
  }
}

}  // namespace

}  // namespace brasken
