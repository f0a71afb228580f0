#include "src/lib/dispatch.hpp"

#include "src/commands/pending_open_files.hpp"
#include "src/commands/window_alpha.hpp"
#include "src/error/app_error.hpp"

#include <functional>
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

// Answers with the command's value, or its error record as the rejection.
template <class T, class Reply>
void answer(fw::Invoke& request, Result<T>&& result, Reply&& reply) {
  if (result.ok()) reply(request, std::move(result.value()));
  else request.reject(result.error().to_json());
}

void reply_null(fw::Invoke& request, Unit) { request.resolve(nullptr); }

using Work = std::function<void(fw::AppHandle&, fw::Invoke&)>;

struct Command {
  std::string_view name;
  bool asynchronous;  // runs on a worker of the asynchronous runtime
  Work work;
};

const Command kCommands[] = {
    {"set_window_alpha", false,
     [](fw::AppHandle& app, fw::Invoke& request) {
       const double alpha = number_arg(request, "alpha");
       answer(request, commands::set_window_alpha(app, alpha), reply_null);
     }},
    {"take_pending_open_files", false,
     [](fw::AppHandle& app, fw::Invoke& request) {
       auto& state = app.state<commands::PendingOpenFiles>();
       request.resolve(commands::take_pending_open_files(state));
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

bool dispatch_command(fw::AppHandle& app, const fw::InvokePtr& request) {
  for (const Command& command : kCommands) {
    if (command.name != request->name()) continue;
    if (command.asynchronous) {
      app.spawn([&command, &app, request] { run_command(command, app, request); });
    } else {
      run_command(command, app, request);
    }
    return true;
  }
  return false;
}

}  // namespace tovrin
