// Windows: which reparse points lead elsewhere.
#include <gtest/gtest.h>

#include "platform/win.h"

namespace brasken {

TEST(NamesWindows, OnlyLinksAndJunctionsLeadElsewhere) {
  EXPECT_TRUE(os::linkReparseTag(IO_REPARSE_TAG_SYMLINK));
  EXPECT_TRUE(os::linkReparseTag(IO_REPARSE_TAG_MOUNT_POINT));  // a junction
  // OneDrive's placeholders and deduplicated files are the files themselves.
  EXPECT_FALSE(os::linkReparseTag(IO_REPARSE_TAG_CLOUD_6));
  EXPECT_FALSE(os::linkReparseTag(IO_REPARSE_TAG_DEDUP));
  EXPECT_FALSE(os::linkReparseTag(0));
}

}  // namespace brasken
