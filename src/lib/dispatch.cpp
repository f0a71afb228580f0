#include "src/lib/dispatch.hpp"

#include "src/base/app_error.hpp"
#include "src/base/names.hpp"
#include "src/base/path_text.hpp"
#include "src/base/utf8.hpp"
#include "src/commands/doc_convert.hpp"
#include "src/commands/documents.hpp"
#include "src/commands/file_ops.hpp"
#include "src/commands/pending_open_files.hpp"
#include "src/commands/save_journal.hpp"
#include "src/commands/window_alpha.hpp"
#include "src/watcher/watcher.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tovrin {

namespace {

// A missing or ill-typed argument: the bridge refuses the request with this text
// and the command's work does not run.
struct ArgumentError {
  std::string text;
};

const nlohmann::json& argument(const fw::Invoke& request, const char* key, bool (nlohmann::json::*is_type)() const,
                               const char* type_name) {
  const nlohmann::json& args = request.args();
  const auto it = args.is_object() ? args.find(key) : args.end();
  if (!args.is_object() || it == args.end()) {
    throw ArgumentError{"command " + request.name() + " is missing the argument `" + key + "`"};
  }
  if (!((*it).*is_type)()) {
    throw ArgumentError{"command " + request.name() + ": the argument `" + key + "` must be " + type_name};
  }
  return *it;
}

std::string text_arg(const fw::Invoke& request, const char* key) {
  return argument(request, key, &nlohmann::json::is_string, "a string").get<std::string>();
}

double number_arg(const fw::Invoke& request, const char* key) {
  return argument(request, key, &nlohmann::json::is_number, "a number").get<double>();
}

// An optional count of bytes: absent or null gives none; otherwise a whole
// number from 0 to 2^53 (what the page's numbers hold exactly).
std::optional<std::uint64_t> optional_byte_count_arg(const fw::Invoke& request, const char* key) {
  const nlohmann::json& args = request.args();
  const auto it = args.is_object() ? args.find(key) : args.end();
  if (!args.is_object() || it == args.end() || it->is_null()) return std::nullopt;
  constexpr double kMostExact = 9007199254740992.0;
  const double value = it->is_number() ? it->get<double>() : -1;
  if (!(value >= 0 && value <= kMostExact && value == static_cast<double>(static_cast<std::uint64_t>(value)))) {
    throw ArgumentError{"command " + request.name() + ": the argument `" + key + "` must be a whole number of bytes"};
  }
  return static_cast<std::uint64_t>(value);
}

// An optional switch: absent or null gives false.
bool optional_flag_arg(const fw::Invoke& request, const char* key) {
  const nlohmann::json& args = request.args();
  const auto it = args.is_object() ? args.find(key) : args.end();
  if (!args.is_object() || it == args.end() || it->is_null()) return false;
  if (!it->is_boolean()) throw ArgumentError{"command " + request.name() + ": the argument `" + key + "` must be a boolean"};
  return it->get<bool>();
}

// write_file's `expected`: absent (an unchecked write answered with null, as
// callers that know no identity expect), null (an unchecked write answered with
// the identity after it) or the identity the file must still have.
struct ExpectedIdentity {
  bool given = false;
  std::optional<std::string> identity;
};

ExpectedIdentity expected_identity_arg(const fw::Invoke& request, const char* key) {
  const nlohmann::json& args = request.args();
  const auto it = args.is_object() ? args.find(key) : args.end();
  if (!args.is_object() || it == args.end()) return {};
  if (it->is_null()) return {true, std::nullopt};
  if (!it->is_string()) throw ArgumentError{"command " + request.name() + ": the argument `" + key + "` must be a string or null"};
  return {true, it->get<std::string>()};
}

// A read asked `identity`: the file's bytes, then the identity's text, then one
// byte giving that text's length. The page takes the last byte, then the text
// before it, and keeps the rest as the file's bytes, without a copy.
std::vector<std::uint8_t> bytes_with_identity(commands::DocumentBytes read) {
  std::vector<std::uint8_t> bytes = std::move(read.bytes);
  bytes.insert(bytes.end(), read.identity.begin(), read.identity.end());
  bytes.push_back(static_cast<std::uint8_t>(read.identity.size()));
  return bytes;
}

// Where saves under way keep their records, among the program's own data.
std::string save_journal_dir() { return fw::user_data_dir() + "/saves"; }

// The interrupted saves as the page takes them: [{path, content, identity}],
// every text written byte for byte as the bridge writes a path.
std::string interrupted_saves_json(const std::vector<commands::InterruptedSave>& saves) {
  std::string out = "[";
  for (const commands::InterruptedSave& save : saves) {
    if (out.size() > 1) out += ',';
    out += "{\"path\":";
    append_json_string(out, save.path);
    out += ",\"content\":";
    append_json_string(out, save.text);
    out += ",\"identity\":";
    append_json_string(out, save.identity);
    out += '}';
  }
  out += ']';
  return out;
}

// Answers with the command's value, or its error record as the rejection.
template <class T, class Reply>
void answer(fw::Invoke& request, Result<T>&& result, Reply&& reply) {
  if (result.ok()) reply(request, std::move(result.value()));
  else request.reject(result.error().to_json());
}

void reply_null(fw::Invoke& request, Unit) { request.resolve(nullptr); }
void reply_text(fw::Invoke& request, std::string text) { request.resolve(std::move(text)); }
void reply_json_text(fw::Invoke& request, std::string json_text) { request.resolve_json_text(std::move(json_text)); }
void reply_bytes(fw::Invoke& request, std::vector<std::uint8_t> bytes) { request.resolve_bytes(std::move(bytes)); }

// What a read of `path` will hold, as far as the file's size tells now; 0 when
// it cannot be told (the read then fails at once, or reads what is there).
std::uint64_t read_size(const std::string& path, std::optional<std::uint64_t> max_bytes) {
  struct stat info;
  if (has_interior_nul(path) || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  const auto size = static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0));
  return max_bytes ? std::min(size, *max_bytes) : size;
}

using Work = std::function<void(fw::AppHandle&, fw::Invoke&)>;

// Where a command's work runs. Work that may take long (a large file, a large
// tree, the converter, the first look over a large folder) leaves the main loop,
// so the window keeps answering while it runs; the answer hops back to the main
// loop either way, exactly once.
enum class Runs {
  Main,  // at once on the main loop: quick work, or work on the window
  Pool,  // on a worker of the asynchronous runtime; short work, answers in any order
  Lane,  // on the runtime's lane that `lane` names, after what was asked before on it
};

// The lanes, and the order they keep:
// - one lane per file path (as the page gives it) for read_markdown_file,
//   write_file and convert_doc_html: two saves of a file land in the order
//   asked (a later save is never overwritten by an earlier one), and a read
//   asked after a save reads what was saved; different files go side by side,
//   and their answers come in any order (each concerns only its own file);
// - one lane for scan_tree: scans answer in the order asked, so the answer to the
//   scan asked after a rename comes last;
// - one lane for watch_path: the request asked last is the last one run, so its
//   watcher is the one WatcherState keeps, and each earlier one has been stopped;
// - one lane for take_interrupted_saves, which may read whole documents to
//   compare them with what their saves were writing.
// A lane has a thread only while it has work, so a 200 MB read neither waits for
// nor holds the few workers that rename_file and delete_file_to_trash share.
using LaneOf = std::string (*)(const fw::Invoke&);

std::string file_lane(const fw::Invoke& request) { return std::string("file:") + text_arg(request, "path"); }
std::string scan_lane(const fw::Invoke&) { return names::kScanTree; }
std::string watch_lane(const fw::Invoke&) { return names::kWatchPath; }
std::string saves_lane(const fw::Invoke&) { return names::kTakeInterruptedSaves; }

struct Command {
  std::string_view name;
  Runs runs;
  LaneOf lane;  // Runs::Lane only
  Work work;
};

const Command kCommands[] = {
    {names::kIsDir, Runs::Main, nullptr,
     [](fw::AppHandle&, fw::Invoke& request) { request.resolve(commands::is_dir(text_arg(request, "path"))); }},
    {names::kScanTree, Runs::Lane, scan_lane,
     [](fw::AppHandle&, fw::Invoke& request) {
       const std::string root = text_arg(request, "root");
       // The listing, asked by the page, is a fraction of the JSON's size and
       // is taken in a piece at a time, so a vast tree never holds the page.
       if (optional_flag_arg(request, "listing")) {
         auto listing = commands::scan_tree_listing(root);
         if (listing.ok()) request.resolve_bytes(std::vector<std::uint8_t>(listing.value().begin(), listing.value().end()));
         else request.reject(listing.error().to_json());
         return;
       }
       answer(request, commands::scan_tree_json(root), reply_json_text);
     }},
    {names::kWriteFile, Runs::Lane, file_lane,
     [](fw::AppHandle&, fw::Invoke& request) {
       const std::string path = text_arg(request, "path");
       const std::string content = text_arg(request, "content");
       const ExpectedIdentity expected = expected_identity_arg(request, "expected");
       if (!expected.given) {
         answer(request, commands::write_file(path, content, save_journal_dir()), reply_null);
         return;
       }
       answer(request, commands::write_document(path, content, expected.identity, save_journal_dir()), reply_text);
     }},
    {names::kWatchPath, Runs::Lane, watch_lane,
     [](fw::AppHandle& app, fw::Invoke& request) {
       auto& state = app.state<watcher::WatcherState>();
       const std::string path = text_arg(request, "path");
       // The watcher reports on its own thread; emitting hops to the main loop.
       // A busy folder's changes are gathered: one event per file of a folder
       // receiving 100,000 of them held the page for seconds.
       auto sink = [&app](std::vector<std::string> paths) { app.emit(names::kFileChanged, paths); };
       if (auto failure = watcher::watch(state, path, std::move(sink), watcher::kChangeInterval)) {
         request.reject(AppError::with("watchFailed", *failure).to_json());
       } else {
         request.resolve(nullptr);
       }
     }},
    {names::kRenameFile, Runs::Pool, nullptr,
     [](fw::AppHandle&, fw::Invoke& request) {
       const std::string old_path = text_arg(request, "oldPath");
       const std::string new_path = text_arg(request, "newPath");
       answer(request, commands::rename_file(old_path, new_path), reply_null);
     }},
    {names::kRevealInFinder, Runs::Main, nullptr,
     [](fw::AppHandle&, fw::Invoke& request) {
       answer(request, commands::reveal_in_finder(text_arg(request, "path")), reply_null);
     }},
    {names::kConvertDocHtml, Runs::Lane, file_lane,
     [](fw::AppHandle&, fw::Invoke& request) {
       answer(request, commands::convert_doc_html(text_arg(request, "path")), reply_text);
     }},
    {names::kSetWindowAlpha, Runs::Main, nullptr,
     [](fw::AppHandle& app, fw::Invoke& request) {
       const double alpha = number_arg(request, "alpha");
       answer(request, commands::set_window_alpha(app, alpha), reply_null);
     }},
    {names::kReadMarkdownFile, Runs::Lane, file_lane,
     [](fw::AppHandle&, fw::Invoke& request) {
       const std::string path = text_arg(request, "path");
       const std::optional<std::uint64_t> max_bytes = optional_byte_count_arg(request, "maxBytes");
       // A large read takes its slot before the bytes are read and keeps it
       // until the page has them.
       if (read_size(path, max_bytes) > kSmallReadBytes) request.keep_until_delivered(whole_file_reads().enter());
       if (!optional_flag_arg(request, "identity")) {
         answer(request, commands::read_markdown_file(path, max_bytes), reply_bytes);
         return;
       }
       auto read = commands::read_document(path, max_bytes);
       if (read.ok()) request.resolve_bytes(bytes_with_identity(std::move(read.value())));
       else request.reject(read.error().to_json());
     }},
    {names::kDeleteFileToTrash, Runs::Pool, nullptr,
     [](fw::AppHandle&, fw::Invoke& request) {
       answer(request, commands::delete_file_to_trash(text_arg(request, "path")), reply_null);
     }},
    {names::kTakePendingOpenFiles, Runs::Main, nullptr,
     [](fw::AppHandle& app, fw::Invoke& request) {
       auto& state = app.state<commands::PendingOpenFiles>();
       request.resolve(commands::take_pending_open_files(state));
     }},
    // Reads what saves cut short left (a document's whole text, perhaps), off the main loop.
    {names::kTakeInterruptedSaves, Runs::Lane, saves_lane,
     [](fw::AppHandle&, fw::Invoke& request) {
       request.resolve_json_text(interrupted_saves_json(commands::take_interrupted_saves(save_journal_dir())));
     }},
};

void run_command(const Command& command, fw::AppHandle& app, const fw::InvokePtr& request) {
  try {
    command.work(app, *request);
  } catch (const ArgumentError& error) {
    request->reject_text(error.text);
  }
}

}  // namespace

ReadGate& whole_file_reads() {
  static ReadGate gate(kWholeFileReadsAtOnce);
  return gate;
}

bool dispatch_command(fw::AppHandle& app, const fw::InvokePtr& request) {
  for (const Command& command : kCommands) {
    if (command.name != request->name()) continue;
    auto run = [&command, &app, request] { run_command(command, app, request); };
    switch (command.runs) {
      case Runs::Main:
        run();
        break;
      case Runs::Pool:
        app.spawn(std::move(run));
        break;
      case Runs::Lane:
        try {
          app.spawn_in_lane(command.lane(*request), std::move(run));
        } catch (const ArgumentError& error) {
          request->reject_text(error.text);
        }
        break;
    }
    return true;
  }
  return false;
}

}  // namespace tovrin
