/*
 * A stand-in for the desktop's settings portal on the session bus, answering
 * only the appearance's colour scheme, so that a test can tell the program the
 * desktop prefers dark or light and change its mind while the program runs.
 *
 *   fake_portal [--scheme N] [--read-only] [--not-found]
 *
 *   --scheme N    the colour scheme at start: 0 no preference, 1 dark, 2 light
 *   --read-only   an older portal: no ReadOne, and Read wraps the value twice
 *   --not-found   a portal without the appearance settings: reads answer NotFound
 *
 * Once it owns its bus name it prints "ready" on its standard output. Each line
 * on its standard input holding a number makes that number the colour scheme and
 * sends SettingChanged; it prints "changed N" after sending. It ends at the end
 * of its standard input.
 */
#include <gio/gio.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char *const kName = "org.freedesktop.portal.Desktop";
static const char *const kPath = "/org/freedesktop/portal/desktop";
static const char *const kInterface = "org.freedesktop.portal.Settings";
static const char *const kNamespace = "org.freedesktop.appearance";
static const char *const kKey = "color-scheme";

static const char kXmlCurrent[] =
    "<node><interface name='org.freedesktop.portal.Settings'>"
    "<method name='ReadAll'><arg type='as' name='namespaces' direction='in'/>"
    "<arg type='a{sa{sv}}' name='value' direction='out'/></method>"
    "<method name='Read'><arg type='s' name='namespace' direction='in'/><arg type='s' name='key' direction='in'/>"
    "<arg type='v' name='value' direction='out'/></method>"
    "<method name='ReadOne'><arg type='s' name='namespace' direction='in'/><arg type='s' name='key' direction='in'/>"
    "<arg type='v' name='value' direction='out'/></method>"
    "<signal name='SettingChanged'><arg type='s' name='namespace'/><arg type='s' name='key'/>"
    "<arg type='v' name='value'/></signal>"
    "<property name='version' type='u' access='read'/>"
    "</interface></node>";

static const char kXmlOld[] =
    "<node><interface name='org.freedesktop.portal.Settings'>"
    "<method name='ReadAll'><arg type='as' name='namespaces' direction='in'/>"
    "<arg type='a{sa{sv}}' name='value' direction='out'/></method>"
    "<method name='Read'><arg type='s' name='namespace' direction='in'/><arg type='s' name='key' direction='in'/>"
    "<arg type='v' name='value' direction='out'/></method>"
    "<signal name='SettingChanged'><arg type='s' name='namespace'/><arg type='s' name='key'/>"
    "<arg type='v' name='value'/></signal>"
    "<property name='version' type='u' access='read'/>"
    "</interface></node>";

static guint32 scheme = 0;
static gboolean read_only = FALSE;
static gboolean not_found = FALSE;
static GDBusConnection *bus = NULL;
static GMainLoop *loop = NULL;
static int status = 0;

static void on_method(GDBusConnection *connection, const gchar *sender, const gchar *path, const gchar *interface,
                      const gchar *method, GVariant *parameters, GDBusMethodInvocation *invocation,
                      gpointer user_data) {
  (void)connection;
  (void)sender;
  (void)path;
  (void)interface;
  (void)user_data;
  // ReadAll does not look at the namespaces it is asked for: it always answers with the one
  // appearance namespace holding only the colour-scheme key, or with an empty dictionary under
  // --not-found.
  if (strcmp(method, "ReadAll") == 0) {
    GVariantBuilder all;
    g_variant_builder_init(&all, G_VARIANT_TYPE("a{sa{sv}}"));
    if (!not_found) {
      GVariantBuilder one;
      g_variant_builder_init(&one, G_VARIANT_TYPE("a{sv}"));
      g_variant_builder_add(&one, "{sv}", kKey, g_variant_new_uint32(scheme));
      g_variant_builder_add(&all, "{sa{sv}}", kNamespace, &one);
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a{sa{sv}})", &all));
    return;
  }
  // Read and ReadOne both take (ss). The "&s" format borrows the strings from `parameters`, so
  // nothing here is freed.
  const gchar *name_space = NULL;
  const gchar *key = NULL;
  g_variant_get(parameters, "(&s&s)", &name_space, &key);
  // Under --not-found, and for every other namespace or key, the reply is the portal's NotFound
  // error, which a reader can tell apart from a failed call.
  if (not_found || strcmp(name_space, kNamespace) != 0 || strcmp(key, kKey) != 0) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound",
                                               "Requested setting not found");
    return;
  }
  GVariant *value = g_variant_new_uint32(scheme);
  // Read has always wrapped its answer in one more variant than ReadOne.
  if (strcmp(method, "Read") == 0) value = g_variant_new_variant(value);
  // With scheme 1, ReadOne replies (v) holding the uint32 1. Read replies (v) holding a variant
  // that holds the uint32 1. The floating values are consumed by the reply.
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
}

static GVariant *on_get_property(GDBusConnection *connection, const gchar *sender, const gchar *path,
                                 const gchar *interface, const gchar *property, GError **error,
                                 gpointer user_data) {
  (void)connection;
  (void)sender;
  (void)path;
  (void)interface;
  (void)property;
  (void)error;
  (void)user_data;
  // The version property is the only property, so its name is not checked. It is 1 for the older
  // portal without ReadOne, and 2 otherwise.
  return g_variant_new_uint32(read_only ? 1 : 2);
}

// No set_property handler: the interface declares only a read-only property.
static const GDBusInterfaceVTable vtable = {on_method, on_get_property, NULL, {0}};

static void on_name_acquired(GDBusConnection *connection, const gchar *name, gpointer user_data) {
  (void)connection;
  (void)name;
  (void)user_data;
  // "ready" is printed only once the bus name is owned, so a test that waits for it knows calls to
  // the name reach this process.
  printf("ready\n");
  fflush(stdout);
}

static void on_name_lost(GDBusConnection *connection, const gchar *name, gpointer user_data) {
  (void)connection;
  (void)user_data;
  // With DO_NOT_QUEUE, a name already held by another owner is lost at once instead of waited for.
  // main then returns 1.
  fprintf(stderr, "fake_portal: could not own %s\n", name);
  status = 1;
  g_main_loop_quit(loop);
}

static gboolean on_input(GIOChannel *channel, GIOCondition condition, gpointer user_data) {
  (void)condition;
  (void)user_data;
  // One line is read per wake-up. AGAIN keeps the watch. End of input, a read error or a hang-up
  // quits the loop and ends the program.
  gchar *line = NULL;
  GIOStatus read = g_io_channel_read_line(channel, &line, NULL, NULL, NULL);
  if (read == G_IO_STATUS_AGAIN) return G_SOURCE_CONTINUE;
  if (read != G_IO_STATUS_NORMAL) {
    g_main_loop_quit(loop);
    return G_SOURCE_REMOVE;
  }
  g_strstrip(line);
  if (*line) {
    // A line that is not a number gives 0 through strtoul. For example, "x" becomes the scheme "no
    // preference".
    scheme = (guint32)strtoul(line, NULL, 10);
    GError *error = NULL;
    // The signal is broadcast (no destination) and the connection is flushed before "changed N" is
    // printed, so a test reading that line knows the signal has already left for the bus.
    if (!g_dbus_connection_emit_signal(bus, NULL, kPath, kInterface, "SettingChanged",
                                       g_variant_new("(ssv)", kNamespace, kKey, g_variant_new_uint32(scheme)),
                                       &error) ||
        !g_dbus_connection_flush_sync(bus, NULL, &error)) {
      // On failure only stderr gets a line. A test waiting for "changed" sees nothing for this
      // input.
      fprintf(stderr, "fake_portal: %s\n", error->message);
      g_error_free(error);
    } else {
      printf("changed %u\n", scheme);
      fflush(stdout);
    }
  }
  g_free(line);
  return G_SOURCE_CONTINUE;
}

int main(int argc, char **argv) {
  for (int i = 1; i < argc; ++i) {
    // "--scheme" as the last argument has no value. It then falls through to the usage error and
    // exit status 2.
    if (strcmp(argv[i], "--scheme") == 0 && i + 1 < argc) scheme = (guint32)strtoul(argv[++i], NULL, 10);
    else if (strcmp(argv[i], "--read-only") == 0) read_only = TRUE;
    else if (strcmp(argv[i], "--not-found") == 0) not_found = TRUE;
    else {
      fprintf(stderr, "usage: fake_portal [--scheme N] [--read-only] [--not-found]\n");
      return 2;
    }
  }

  GError *error = NULL;
  bus = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, &error);
  if (!bus) {
    fprintf(stderr, "fake_portal: %s\n", error->message);
    return 1;
  }
  // The --read-only choice is settled here: the older description leaves ReadOne out, so calls to
  // it fail as unknown methods. interfaces[0] is the description's only interface.
  GDBusNodeInfo *node = g_dbus_node_info_new_for_xml(read_only ? kXmlOld : kXmlCurrent, &error);
  if (!node || !g_dbus_connection_register_object(bus, kPath, node->interfaces[0], &vtable, NULL, NULL, &error)) {
    fprintf(stderr, "fake_portal: %s\n", error->message);
    return 1;
  }
  // The loop exists before the name is requested, because on_name_lost quits it.
  loop = g_main_loop_new(NULL, FALSE);
  guint owner = g_bus_own_name_on_connection(bus, kName, G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, on_name_acquired,
                                             on_name_lost, NULL, NULL);
  // File descriptor 0 is standard input. Hang-up and error are watched too, so the end of input
  // also wakes on_input.
  GIOChannel *input = g_io_channel_unix_new(0);
  g_io_add_watch(input, G_IO_IN | G_IO_HUP | G_IO_ERR, on_input, NULL);

  g_main_loop_run(loop);

  // Reached only after the loop has quit, either at the end of standard input or when the name is
  // lost. `status` tells which of the two happened.
  g_bus_unown_name(owner);
  g_io_channel_unref(input);
  g_dbus_node_info_unref(node);
  g_main_loop_unref(loop);
  g_object_unref(bus);
  return status;
}
