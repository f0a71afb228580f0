// The desktop's light or dark preference, read from the settings portal on the
// session bus and handed to the web view through GTK's settings, at start and on
// every change while the program runs.
#include "appearance_rules.hpp"
#include "internal.hpp"

#include <cstdio>

namespace fw::detail {

namespace {

// A portal that does not answer soon is taken as no portal; the window is never
// kept waiting for it.
constexpr int kCallTimeoutMs = 2000;

struct ReadCall {
  SystemAppearance* self;
  bool read_one;
  unsigned changes;  // the change count when the call was sent
};

}  // namespace

SystemAppearance::SystemAppearance() : cancel_(g_cancellable_new()) {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return;
  gboolean prefer_dark = FALSE;
  gchar* theme = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme, nullptr);
  prefer_dark_ = prefer_dark;
  theme_name_ = theme ? theme : "";
  g_free(theme);
  g_bus_get(G_BUS_TYPE_SESSION, cancel_, on_bus, this);
}

SystemAppearance::~SystemAppearance() {
  // Answers still on their way find the call cancelled and leave this object alone.
  g_cancellable_cancel(cancel_);
  if (watch_) g_bus_unwatch_name(watch_);
  if (bus_ && subscription_) g_dbus_connection_signal_unsubscribe(bus_, subscription_);
  if (bus_) g_object_unref(bus_);
  g_object_unref(cancel_);
}

void SystemAppearance::on_bus(GObject*, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &error);
  if (!bus) {
    // No session bus (or the object is gone): GTK's own settings stay.
    g_error_free(error);
    return;
  }
  // An answer only comes for a call not cancelled: the object is still there.
  auto* self = static_cast<SystemAppearance*>(data);
  self->bus_ = bus;
  // Listen before reading, so that a change between the two is not lost.
  self->subscription_ = g_dbus_connection_signal_subscribe(
      bus, appearance::kPortalName, appearance::kSettingsInterface, "SettingChanged", appearance::kPortalPath,
      appearance::kNamespace, G_DBUS_SIGNAL_FLAGS_NONE, on_setting_changed, self, nullptr);
  // Read whenever a portal is there: now, once a late one has started, after it
  // restarts. The portal is not started on demand: a desktop that states its
  // appearance runs it already, and starting one where none runs brings up its
  // helper services (a document store with a FUSE mount among them) for nothing.
  self->watch_ = g_bus_watch_name_on_connection(bus, appearance::kPortalName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                on_portal_appeared, nullptr, self, nullptr);
}

void SystemAppearance::on_portal_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
  static_cast<SystemAppearance*>(data)->read(true);
}

void SystemAppearance::on_setting_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                          GVariant* parameters, gpointer data) {
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
  const gchar* name_space = nullptr;
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  g_variant_get(parameters, "(&s&sv)", &name_space, &key, &value);
  auto* self = static_cast<SystemAppearance*>(data);
  if (g_strcmp0(name_space, appearance::kNamespace) == 0 && g_strcmp0(key, appearance::kKey) == 0) {
    ++self->changes_;
    self->apply(value);
  }
  g_variant_unref(value);
}

void SystemAppearance::read(bool read_one) {
  if (!bus_) return;
  g_dbus_connection_call(bus_, appearance::kPortalName, appearance::kPortalPath, appearance::kSettingsInterface,
                         read_one ? "ReadOne" : "Read",
                         g_variant_new("(ss)", appearance::kNamespace, appearance::kKey), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, cancel_, on_read,
                         new ReadCall{this, read_one, changes_});
}

void SystemAppearance::on_read(GObject* source, GAsyncResult* result, gpointer data) {
  auto* call = static_cast<ReadCall*>(data);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (!reply) {
    // A cancelled call belongs to an object that is gone.
    const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    // Portals before ReadOne have only Read.
    const bool retry =
        !cancelled && call->read_one && g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD);
    g_error_free(error);
    if (retry) call->self->read(false);
    delete call;
    return;
  }
  SystemAppearance* self = call->self;
  // A change signalled after this read was sent is newer than its answer.
  if (self->changes_ == call->changes) {
    GVariant* value = g_variant_get_child_value(reply, 0);
    self->apply(value);
    g_variant_unref(value);
  }
  g_variant_unref(reply);
  delete call;
}

void SystemAppearance::apply(GVariant* value) {
  const auto scheme = appearance::scheme_of(value);
  if (!scheme) return;
  // No preference before any other value: nothing to undo, GTK's settings stay as they are.
  if (*scheme == appearance::Scheme::NoPreference && !applied_) return;
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return;
  const appearance::GtkLook look = appearance::look_for(*scheme, {prefer_dark_, theme_name_});
  applied_ = *scheme != appearance::Scheme::NoPreference;

  gboolean prefer_dark = FALSE;
  gchar* theme = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme, nullptr);
  // Set only what differs: every set notifies the web view and restyles the window.
  if (bool(prefer_dark) != look.prefer_dark) {
    g_object_set(settings, "gtk-application-prefer-dark-theme", gboolean(look.prefer_dark), nullptr);
  }
  if (g_strcmp0(theme, look.theme_name.c_str()) != 0 && !look.theme_name.empty()) {
    g_object_set(settings, "gtk-theme-name", look.theme_name.c_str(), nullptr);
  }
  g_free(theme);
}

}  // namespace fw::detail
