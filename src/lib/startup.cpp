#include "src/lib/startup.hpp"

#include "config/context.hpp"
#include "config/embedded_assets.hpp"
#include "src/base/fatal.hpp"
#include "src/commands/pending_open_files.hpp"
#include "src/lib/dispatch.hpp"
#include "src/lib/run_events.hpp"
#include "src/watcher/watcher.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace tovrin {

namespace {

constexpr std::size_t kContextStackSize = 8 * 1024 * 1024;

struct ContextJob {
  fw::AssetStore assets;
  std::optional<fw::Context> context;
  std::string error;
};

void* build_context_thread(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  try {
    job->context = config::build_context(std::move(job->assets));
  } catch (const std::exception& e) {
    job->error = e.what();
  } catch (...) {
    job->error = "unknown failure";
  }
  return nullptr;
}

// Builds the context on a thread with an 8 MiB stack while this thread waits.
fw::Context build_context_on_own_thread(fw::AssetStore assets) {
  ContextJob job{std::move(assets), std::nullopt, {}};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextStackSize);
  pthread_t thread;
  const int created = pthread_create(&thread, &attributes, build_context_thread, &job);
  pthread_attr_destroy(&attributes);
  if (created != 0) {
    fatal_stop(std::string("unable to create thread with 8MiB stack: ") + std::strerror(created));
  }
  pthread_setname_np(thread, "build-context");
  pthread_join(thread, nullptr);
  if (!job.context) {
    std::fprintf(stderr, "failed to create the generated start-up context: %s\n", job.error.c_str());
    std::fflush(stderr);
    std::_Exit(101);
  }
  return std::move(*job.context);
}

}  // namespace

int run(int argc, char** argv) {
  fw::Builder builder;
  builder.plugin(fw::dialog_plugin());
  builder.plugin(fw::clipboard_plugin());
  auto watcher_state = std::make_shared<watcher::WatcherState>();
  builder.manage(watcher_state);
  builder.manage(std::make_shared<commands::PendingOpenFiles>());
  builder.invoke_handler(dispatch_command);
  const char* automation = std::getenv("TOVRIN_AUTOMATION");
  builder.automation(automation != nullptr && std::string(automation) == "1");

  fw::Context context = build_context_on_own_thread(fw::AssetStore(&tovrin_embedded_assets()));

  std::optional<fw::App> app;
  try {
    app.emplace(builder.build(std::move(context)));
  } catch (const std::exception& e) {
    fatal_stop(std::string("Tovrin 启动失败: ") + e.what());
  }
  const int status = app->run(argc, argv, [](fw::AppHandle& handle, const fw::RunEvent& event) {
    // The loop has ended: answers still on their way will never reach the
    // page, so their read slots are never freed; reads still waiting for one
    // go on, so that the runtime's lanes can finish.
    if (event.kind == fw::RunEvent::Kind::Exit) whole_file_reads().open_all();
    on_run_event(handle, event);
  });
  // The watcher's thread emits through the application, which goes with `app`:
  // the watcher stops first. The runtime's lanes and workers have ended by now.
  watcher::stop(*watcher_state);
  return status;
}

}  // namespace tovrin
