// The desktop's wishes for the drawing, as GNOME's settings say them (the settings portal is
// asked first; this test's session bus answers nothing).
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/display.h"
#include "platform/os.h"
#include "testutil.h"

namespace brasken {

TEST(Display, WishesFromTheDesktopsSettings) {
  TempDir tmp;
  // GLib's key-file store stands in for the desktop's: the same schemas, a file we write.
  ASSERT_TRUE(os::mkdirAll(tmp.path() + "/glib-2.0/settings", 0755));
  ASSERT_TRUE(os::writeFileAtomic(tmp.path() + "/glib-2.0/settings/keyfile",
                                  "[org/gnome/desktop/a11y/interface]\nhigh-contrast=true\n\n"
                                  "[org/gnome/desktop/interface]\nenable-animations=false\n",
                                  0644));
  setenv("GSETTINGS_BACKEND", "keyfile", 1);
  setenv("XDG_CONFIG_HOME", tmp.path().c_str(), 1);
  // A session, but no settings portal on its bus: GNOME's settings answer.
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + tmp.path() + "/no-bus").c_str(), 1);
  if (!std::getenv("GSETTINGS_SCHEMA_DIR") &&
      !os::fileExists("/usr/share/glib-2.0/schemas/org.gnome.desktop.a11y.interface.gschema.xml"))
    GTEST_SKIP() << "GNOME's settings schemas (gsettings-desktop-schemas) are not installed";
  display::Wishes w = display::wishes();
  EXPECT_TRUE(w.highContrast);
  EXPECT_TRUE(w.fewerAnimations);
  EXPECT_FALSE(w.systemColours);
}

}  // namespace brasken
