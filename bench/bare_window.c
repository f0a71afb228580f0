/* The smallest program that shows the built front end: a 1200x800 GTK window
 * with one web view that loads bare://localhost/index.html, where the bare
 * scheme answers from a folder on disk (the Vite build). The start-up benchmark
 * compares the real program against this one.
 *
 *   bare_window [--automation] WEB_DIST
 *
 * Without --automation the program measures its own first render: once the
 * page has loaded it runs the benchmark's first-render function in the page and
 * prints its answer as one line, "first-render {json}", on standard output.
 * With --automation (given in a WebDriver session's browser arguments) it
 * instead lets that session drive its web view, like the real program does
 * under TOVRIN_AUTOMATION=1.
 *
 * Site data and caches go under $XDG_DATA_HOME/bare_window and
 * $XDG_CACHE_HOME/bare_window, as the real program keeps its own under its
 * name. SIGTERM and SIGINT close the window cleanly. */
#include <gio/gio.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>
#include <webkit2/webkit2.h>

#include "first_render_js.h" /* first_render_js: the function, as text */

/* Set once in main from the first argument that is not --automation. on_request joins each request
   path under it, so every file served comes from this folder. */
static const char *web_root;
static GtkWidget *window;
/* The page's only web view. on_create_web_view hands this same view to a WebDriver session instead
   of opening a second one. */
static WebKitWebView *view;
static gboolean automation;
/* Set on the first finished load, so the measurement runs at most once even when a reload or
   navigation finishes again. */
static gboolean measured;

/* Looked up by content_type_for. Any extension not listed here is served as
   application/octet-stream. */
static const struct {
  const char *ext;
  const char *type;
} content_types[] = {
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".json", "application/json; charset=utf-8"},
    {".map", "application/json; charset=utf-8"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},
    {".webp", "image/webp"},
    {".ico", "image/x-icon"},
    {".woff", "font/woff"},
    {".woff2", "font/woff2"},
    {".ttf", "font/ttf"},
    {".otf", "font/otf"},
    {".wasm", "application/wasm"},
    {".txt", "text/plain; charset=utf-8"},
};

static const char *content_type_for(const char *path) {
  const char *dot = strrchr(path, '.');
  const char *slash = strrchr(path, '/');
  /* Only a dot after the last slash counts. "/assets.v2/app" has no extension and falls through to
     octet-stream. "/assets/APP.JS" matches ".js" because the compare ignores case. */
  if (dot && (!slash || dot > slash)) {
    for (size_t i = 0; i < G_N_ELEMENTS(content_types); i++) {
      if (g_ascii_strcasecmp(dot, content_types[i].ext) == 0) return content_types[i].type;
    }
  }
  return "application/octet-stream";
}

/* Builds the reply in the order WebKit needs: stream, status, type and headers, then finish. The
   caller still owns body and releases it after this returns. */
static void finish(WebKitURISchemeRequest *request, guint status, const char *type, GBytes *body) {
  GInputStream *stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse *response = webkit_uri_scheme_response_new(stream, (gint64)g_bytes_get_size(body));
  /* The response holds the stream from here on, so the local reference is dropped. */
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, status, NULL);
  webkit_uri_scheme_response_set_content_type(response, type);
  /* fetch() sees the content type only through the headers. */
  SoupMessageHeaders *headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type);
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

static void not_found(WebKitURISchemeRequest *request) {
  /* The body text is nine bytes long, so the length is 9 and the data is static. */
  GBytes *body = g_bytes_new_static("not found", 9);
  finish(request, 404, "text/plain; charset=utf-8", body);
  g_bytes_unref(body);
}

/* Answers bare://localhost/<path> with the file <web_root>/<path>. */
static void on_request(WebKitURISchemeRequest *request, gpointer unused) {
  (void)unused;
  const char *path = webkit_uri_scheme_request_get_path(request);
  if (!path || !*path || strcmp(path, "/") == 0) path = "/index.html";
  /* A path must start with '/'. A path holding ".." or "//" anywhere gets a 404 before any
     file-system call. This includes names such as "/a..b.js". */
  if (path[0] != '/' || strstr(path, "..") || strstr(path, "//")) {
    not_found(request);
    return;
  }
  /* The +1 drops the leading slash so the path is joined under web_root. For example, "dist" and
     "/assets/app.js" give "dist/assets/app.js". */
  char *file = g_build_filename(web_root, path + 1, NULL);
  gchar *bytes = NULL;
  gsize size = 0;
  /* A folder, a missing name or a failed read all end in the same 404. */
  if (!g_file_test(file, G_FILE_TEST_IS_REGULAR) || !g_file_get_contents(file, &bytes, &size, NULL)) {
    g_free(file);
    not_found(request);
    return;
  }
  g_free(file);
  /* The GBytes takes over the buffer that g_file_get_contents allocated, so bytes is not freed
     here. */
  GBytes *body = g_bytes_new_take(bytes, size);
  /* The type comes from the request path, which has the same extension as the file that was read. */
  finish(request, 200, content_type_for(path), body);
  g_bytes_unref(body);
}

/* Writes exactly one result line per measurement. stdout going to a pipe is fully buffered, so the
   flush makes the line appear at once instead of at exit. */
static void on_measured(GObject *source, GAsyncResult *result, gpointer unused) {
  (void)unused;
  GError *error = NULL;
  JSCValue *value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (!value) {
    fprintf(stdout, "first-render-error %s\n", error ? error->message : "unknown");
    g_clear_error(&error);
  } else {
    char *json = jsc_value_to_json(value, 0);
    /* When the value has no JSON form, the line carries null in its place. */
    fprintf(stdout, "first-render %s\n", json ? json : "null");
    g_free(json);
    g_object_unref(value);
  }
  fflush(stdout);
}

static void on_load_changed(WebKitWebView *web_view, WebKitLoadEvent event, gpointer unused) {
  (void)unused;
  if (event != WEBKIT_LOAD_FINISHED || automation || measured) return;
  measured = TRUE;
  /* Makes the text the body of an async function, so a returned promise is awaited. For example,
     "async () => 42" becomes "return await (async () => 42)();", and the program prints
     "first-render 42". */
  char *body = g_strdup_printf("return await (%s)();", first_render_js);
  webkit_web_view_call_async_javascript_function(web_view, body, -1, NULL, NULL, NULL, NULL, on_measured, NULL);
  g_free(body);
}

static WebKitWebView *on_create_web_view(WebKitAutomationSession *session, gpointer unused) {
  (void)session;
  (void)unused;
  return view;
}

static void on_automation_started(WebKitWebContext *context, WebKitAutomationSession *session, gpointer unused) {
  (void)context;
  (void)unused;
  WebKitApplicationInfo *info = webkit_application_info_new();
  webkit_application_info_set_name(info, "bare_window");
  webkit_application_info_set_version(info, 1, 0, 0);
  /* The session reports this name and version 1.0.0 to the driver. */
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), NULL);
}

static void on_view_close(WebKitWebView *web_view, gpointer unused) {
  (void)web_view;
  (void)unused;
  /* window is cleared by its weak pointer once destroyed, so a second close does nothing. */
  if (window) gtk_widget_destroy(window);
}

/* Destroying the window ends gtk_main through its destroy handler. If the window is already gone,
   the loop is quit directly. */
static gboolean on_signal(gpointer unused) {
  (void)unused;
  if (window) gtk_widget_destroy(window);
  else gtk_main_quit();
  return G_SOURCE_REMOVE;
}

int main(int argc, char **argv) {
  /* The flag may come before or after the folder. Only the first other argument is used; the rest
     are ignored. */
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--automation") == 0) automation = TRUE;
    else if (!web_root) web_root = argv[i];
  }
  if (!web_root) {
    fprintf(stderr, "usage: %s [--automation] WEB_DIST\n", argv[0]);
    return 2;
  }
  char *index = g_build_filename(web_root, "index.html", NULL);
  /* The folder must hold index.html before any window opens. Otherwise the program exits with
     status 2, the same as a usage error. */
  if (!g_file_test(index, G_FILE_TEST_IS_REGULAR)) {
    fprintf(stderr, "%s: no index.html\n", web_root);
    g_free(index);
    return 2;
  }
  g_free(index);

  gtk_init(&argc, &argv);
  /* The signals are delivered as main-loop sources, so on_signal can call GTK. */
  g_unix_signal_add(SIGTERM, on_signal, NULL);
  g_unix_signal_add(SIGINT, on_signal, NULL);

  char *data_dir = g_build_filename(g_get_user_data_dir(), "bare_window", NULL);
  char *cache_dir = g_build_filename(g_get_user_cache_dir(), "bare_window", NULL);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  WebKitWebsiteDataManager *manager =
      webkit_website_data_manager_new("base-data-directory", data_dir, "base-cache-directory", cache_dir, NULL);
  G_GNUC_END_IGNORE_DEPRECATIONS
  g_free(data_dir);
  g_free(cache_dir);
  /* The context holds the manager from here on. */
  WebKitWebContext *context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  /* Registered before the view exists, so the first load already goes through on_request. */
  webkit_web_context_register_uri_scheme(context, "bare", on_request, NULL, NULL);
  WebKitSecurityManager *security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "bare");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bare");
  if (automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), NULL);
  }

  window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  /* Clears window to NULL when GTK destroys it. on_view_close and on_signal test for that. */
  g_object_add_weak_pointer(G_OBJECT(window), (gpointer *)&window);
  gtk_window_set_title(GTK_WINDOW(window), "bare_window");
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  /* Closing the window by any route ends gtk_main, and main then returns. */
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

  WebKitSettings *settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, automation);
  /* This property can only be set while the view is made, so it comes from the flag here. */
  view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings,
                                      "is-controlled-by-automation", automation, NULL));
  g_object_unref(settings);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), NULL);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  /* The load starts after the window is shown. on_load_changed then waits for it to finish before
     measuring. */
  webkit_web_view_load_uri(view, "bare://localhost/index.html");

  gtk_main();
  g_object_unref(context);
  return 0;
}
