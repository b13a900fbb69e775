// Windows' wishes for the drawing: high contrast with its theme's colours, and client-area
// animations.
#include <gtest/gtest.h>

#include "platform/display.h"
#include "platform/win.h"

namespace brasken {

// Each setting is changed for the whole session, so the wishes are read while it is changed and
// the old value goes back before they are checked.
TEST(Display, WishesAsWindowsSaysThem) {
  BOOL was = TRUE;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &was, 0));
  // Not saved to the user's profile: the test's change ends with it.
  ASSERT_TRUE(
      SystemParametersInfoW(SPI_SETCLIENTAREAANIMATION, 0, reinterpret_cast<void*>(FALSE), 0));
  display::Wishes w = display::wishes();
  // This call takes the value itself in the pointer argument, where the query above wrote through
  // a pointer.
  ASSERT_TRUE(SystemParametersInfoW(SPI_SETCLIENTAREAANIMATION, 0,
                                    reinterpret_cast<void*>(static_cast<intptr_t>(was)), 0));
  EXPECT_TRUE(w.fewerAnimations);
  // Where animations were off to begin with, `was` is FALSE and this holds whatever the wishes
  // say.
  EXPECT_FALSE(display::wishes().fewerAnimations && was);

  HIGHCONTRASTW hc{};
  hc.cbSize = sizeof hc;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof hc, &hc, 0));
  // A copy, so that `hc` keeps the flags to restore.
  HIGHCONTRASTW on = hc;
  on.dwFlags |= HCF_HIGHCONTRASTON;
  if (!SystemParametersInfoW(SPI_SETHIGHCONTRAST, sizeof on, &on, 0))
    GTEST_SKIP() << "the system does not let a program turn high contrast on (Wine 8 answers "
                    "SPI_SETHIGHCONTRAST with ERROR_INVALID_SPI_VALUE); Windows' own needs a look";
  w = display::wishes();
  SystemParametersInfoW(SPI_SETHIGHCONTRAST, sizeof hc, &hc, 0);
  EXPECT_TRUE(w.highContrast);
  EXPECT_TRUE(w.systemColours);
  COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
  // A COLORREF holds red in its low byte, the wishes hold it high: 0x0080FF becomes 0xFF8000.
  EXPECT_EQ(w.text, static_cast<uint32_t>(GetRValue(text)) << 16 |
                        static_cast<uint32_t>(GetGValue(text)) << 8 | GetBValue(text));
}

}  // namespace brasken
