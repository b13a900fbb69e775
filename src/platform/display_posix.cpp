// The display on systems other than Windows. X11 has no per-monitor scale of its own: the
// desktop's choice is the Xft.dpi resource (96 is a scale of 1). Wayland scales windows itself.
#include "platform/display.h"

#include <gio/gio.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#if defined(BRASKEN_HAVE_X11)
#include <X11/Xlib.h>
#endif

namespace brasken {

namespace display {

std::vector<std::pair<std::string, std::string>> hints() { return {}; }

void prepare() {}

double pixelScale(const char* videoDriver) {
  if (!videoDriver || std::strcmp(videoDriver, "x11") != 0) return 0;
  double scale = 1;
#if defined(BRASKEN_HAVE_X11)
  if (Display* d = XOpenDisplay(nullptr)) {
    if (const char* dpi = XGetDefault(d, "Xft", "dpi")) {
      double v = std::atof(dpi);
      if (v >= 48 && v <= 960) scale = v / 96.0;
    }
    XCloseDisplay(d);
  }
#endif
  return scale;
}

// X11 tells no scale per monitor, and Wayland scales the window itself.
void follow(SDL_Window*) {}
double scaleChanged() { return 0; }

namespace {

// A boolean key of an installed GSettings schema; the fallback where the schema or key is not
// there (another desktop).
bool setting(const char* schemaId, const char* key, bool fallback) {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!source) return fallback;
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, schemaId, TRUE);
  if (!schema) return fallback;
  bool has = g_settings_schema_has_key(schema, key);
  g_settings_schema_unref(schema);
  if (!has) return fallback;
  // One settings object per schema for the process: reading again is cheap.
  static std::map<std::string, GSettings*> open;
  GSettings*& s = open[schemaId];
  if (!s) s = g_settings_new(schemaId);
  return g_settings_get_boolean(s, key);
}

// The settings portal's org.freedesktop.appearance contrast (1: high), when a portal answers
// on the session bus; -1 when none does.
int portalContrast() {
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) return -1;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return -1;
  GVariant* r = g_dbus_connection_call_sync(
      bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
      "org.freedesktop.portal.Settings", "Read",
      g_variant_new("(ss)", "org.freedesktop.appearance", "contrast"), nullptr,
      G_DBUS_CALL_FLAGS_NO_AUTO_START, 300, nullptr, nullptr);
  g_object_unref(bus);
  if (!r) return -1;
  int contrast = -1;
  // (v) holding a v holding a u.
  GVariant* outer = nullptr;
  g_variant_get(r, "(v)", &outer);
  GVariant* inner = outer;
  while (inner && g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) {
    GVariant* next = g_variant_get_variant(inner);
    g_variant_unref(inner);
    inner = next;
  }
  if (inner && g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32))
    contrast = static_cast<int>(g_variant_get_uint32(inner));
  if (inner) g_variant_unref(inner);
  g_variant_unref(r);
  return contrast;
}

}  // namespace

Wishes wishes() {
  Wishes w;
  int contrast = portalContrast();
  w.highContrast = contrast >= 0 ? contrast == 1
                                 : setting("org.gnome.desktop.a11y.interface", "high-contrast",
                                           false);
  w.fewerAnimations = !setting("org.gnome.desktop.interface", "enable-animations", true);
  return w;
}

}  // namespace display

}  // namespace brasken
