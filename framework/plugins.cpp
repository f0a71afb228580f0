// The dialog facility (message boxes, open and save panels) and the clipboard
// facility (writing text). Every dialog is modal to the main window and
// answered from its response signal, so the event loop never blocks on it.
#include "internal.hpp"

#include <utility>

namespace fw {

namespace {

// Text for the screen or the clipboard, which take UTF-8 only: the bytes of a
// file name that is not UTF-8 (escaped on the bridge, bytes again here) are
// shown as U+FFFD.
std::string shown_text(const std::string& bytes) {
  // g_utf8_make_valid puts U+FFFD in place of each invalid byte sequence, so the text always
  // reaches GTK as valid UTF-8.
  gchar* valid = g_utf8_make_valid(bytes.data(), gssize(bytes.size()));
  std::string text(valid);
  g_free(valid);
  return text;
}

// An absent or null option yields nullopt and leaves bad alone. A value of the wrong type sets
// bad, which is never cleared, so several options are checked together and the caller rejects
// once.
std::optional<std::string> text_option(const nlohmann::json& args, const char* key, bool& bad) {
  auto it = args.find(key);
  if (it == args.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) {
    bad = true;
    return std::nullopt;
  }
  return shown_text(it->get_ref<const std::string&>());
}

bool bool_option(const nlohmann::json& args, const char* key, bool& bad) {
  auto it = args.find(key);
  if (it == args.end() || it->is_null()) return false;
  if (!it->is_boolean()) {
    bad = true;
    return false;
  }
  return it->get<bool>();
}

std::string default_title(AppHandle& app) {
  auto* core = detail::core_of(app);
  // An empty title when the application core cannot be found.
  return core ? core->context().package.product_name : std::string();
}

// Keeps the request alive until the dialog answers.
struct Pending {
  InvokePtr invoke;
  bool yes_no = false;
};

void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  const char* answer = "Ok";
  // Any response other than Yes counts as No, including the dialog being closed from the window
  // manager or with Escape.
  if (pending->yes_no) answer = response == GTK_RESPONSE_YES ? "Yes" : "No";
  pending->invoke->resolve(answer);
  // The dialog is destroyed right after, so this handler runs at most once and nothing else uses
  // pending.
  delete pending;
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void message(AppHandle& app, const InvokePtr& invoke) {
  const auto& args = invoke->args();
  bool bad = false;
  auto text = text_option(args, "message", bad);
  auto title = text_option(args, "title", bad);
  auto kind = text_option(args, "kind", bad);
  auto buttons = text_option(args, "buttons", bad);
  // The message is the only required option. For example, kind "Warning" is rejected, because the
  // match is case-sensitive.
  if (bad || !text) return invoke->reject_text("dialog.message: message must be a text; title, kind and buttons texts");
  GtkMessageType type = GTK_MESSAGE_INFO;
  if (kind && *kind == "warning") type = GTK_MESSAGE_WARNING;
  else if (kind && *kind == "error") type = GTK_MESSAGE_ERROR;
  else if (kind && *kind != "info") return invoke->reject_text("dialog.message: unknown kind \"" + *kind + "\"");
  bool yes_no = false;
  if (buttons && *buttons == "yesNo") yes_no = true;
  else if (buttons && *buttons != "ok") return invoke->reject_text("dialog.message: unknown buttons \"" + *buttons + "\"");

  GtkWindow* parent = detail::main_gtk_window(app);
  // The text goes through "%s", so a percent sign in it is shown as it is.
  GtkWidget* dialog = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             type, yes_no ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_OK, "%s", text->c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), (title ? *title : default_title(app)).c_str());
  auto* pending = new Pending{invoke, yes_no};
  g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), pending);
  gtk_widget_show(dialog);
}

struct PendingChooser {
  InvokePtr invoke;
  bool multiple = false;
};

void on_chooser_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<PendingChooser*>(data);
  // The answer stays null when the panel is cancelled or when no name is chosen.
  nlohmann::json answer = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    if (pending->multiple) {
      answer = nlohmann::json::array();
      GSList* names = gtk_file_chooser_get_filenames(chooser);
      for (GSList* n = names; n; n = n->next) {
        answer.push_back(static_cast<const char*>(n->data));
        // gtk_file_chooser_get_filenames gives each name and the list to the caller, so both are
        // freed here.
        g_free(n->data);
      }
      g_slist_free(names);
      // An accepted panel with no names answers null, as a single choice would, and never an empty
      // array.
      if (answer.empty()) answer = nullptr;
    } else if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
      answer = name;
      g_free(name);
    }
  }
  pending->invoke->resolve(answer);
  delete pending;
  // Releases the reference taken by gtk_file_chooser_native_new in choose, which kept the panel
  // alive while it was shown.
  g_object_unref(dialog);
}

void choose(AppHandle& app, const InvokePtr& invoke, bool save) {
  const auto& args = invoke->args();
  bool bad = false;
  auto title = text_option(args, "title", bad);
  // A save panel never reads directory or multiple, so a wrong type for them is not rejected
  // there.
  const bool directory = save ? false : bool_option(args, "directory", bad);
  const bool multiple = save ? false : bool_option(args, "multiple", bad);
  if (bad) {
    return invoke->reject_text(invoke->name() + ": title must be a text; directory and multiple booleans");
  }
  // save wins over directory. For example, save false and directory true gives a folder chooser,
  // and both false gives an open panel.
  const GtkFileChooserAction action = save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                  : GTK_FILE_CHOOSER_ACTION_OPEN;
  const std::string shown_title = title ? *title : default_title(app);
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(shown_title.c_str(), detail::main_gtk_window(app), action, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), multiple);
  // Only local paths are offered, since the answer is file names and not URIs.
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
  auto* pending = new PendingChooser{invoke, multiple};
  g_signal_connect(dialog, "response", G_CALLBACK(on_chooser_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

class DialogPlugin : public Plugin {
 public:
  std::string name() const override { return "dialog"; }
  // Each operation name maps to a handler that gets the application and the pending request.
  std::unordered_map<std::string, FacilityHandler> operations() override {
    return {
        {"dialog.message", message},
        {"dialog.open", [](AppHandle& app, const InvokePtr& invoke) { choose(app, invoke, false); }},
        {"dialog.save", [](AppHandle& app, const InvokePtr& invoke) { choose(app, invoke, true); }},
    };
  }
  std::string page_script() const override { return std::string(fw::page_script("dialog.js")); }
};

class ClipboardPlugin : public Plugin {
 public:
  std::string name() const override { return "clipboard"; }
  std::unordered_map<std::string, FacilityHandler> operations() override {
    return {
        {"clipboard.write_text",
         [](AppHandle&, const InvokePtr& invoke) {
           auto it = invoke->args().find("text");
           // An empty string is accepted and clears the clipboard text to nothing.
           if (it == invoke->args().end() || !it->is_string()) {
             return invoke->reject_text("clipboard.write_text: missing text argument text");
           }
           const std::string text = shown_text(it->get_ref<const std::string&>());
           GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
           gtk_clipboard_set_text(clipboard, text.c_str(), gint(text.size()));
           // Keeps the text available after the program quits.
           gtk_clipboard_set_can_store(clipboard, nullptr, 0);
           // Asks the clipboard manager to keep a copy. Marking every target storable with a null
           // list comes first, without which there would be nothing to store.
           gtk_clipboard_store(clipboard);
           // Resolves at once, without waiting for the store to finish.
           invoke->resolve(nullptr);
         }},
    };
  }
};

}  // namespace

// Each call builds a new plugin object.
std::unique_ptr<Plugin> dialog_plugin() { return std::make_unique<DialogPlugin>(); }
std::unique_ptr<Plugin> clipboard_plugin() { return std::make_unique<ClipboardPlugin>(); }

}  // namespace fw
