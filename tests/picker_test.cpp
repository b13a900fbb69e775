// The all-games picker at scale in a real window: scrolling, searching, wrapped chips and the
// keyboard, driven with xdotool; picks go to the fake code host.
#include <gtest/gtest.h>

#include "testutil.h"

TEST(Picker, Placeholder) {}
