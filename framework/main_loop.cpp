// The main loop and the asynchronous runtime: tasks carried to the main loop
// from any thread, and the fixed pool of worker threads.
#include "internal.hpp"

#include <cstdio>
#include <exception>
#include <utility>

namespace fw::detail {

namespace {

// Carries tasks to the default GLib main context from any thread, and runs tasks on a fixed pool
// of worker threads. post_to_main wraps each task in a MainTask owned by an idle source:
// run_main_task calls it once, and free_main_task deletes it when the source goes. A caller that
// already owns the main context may run the task at once instead. WorkerPool keeps one queue under
// a mutex with a condition variable; shutdown refuses new posts, lets the workers drain what is
// queued, then joins them.
struct MainTask {
  std::function<void()> task;
};

gboolean run_main_task(gpointer data) {
  auto* t = static_cast<MainTask*>(data);
  try {
    t->task();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "task on the main loop failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "task on the main loop failed\n");
  }
  // One run per posting: removing the source destroys it, and GLib then calls free_main_task on
  // the MainTask.
  return G_SOURCE_REMOVE;
}

void free_main_task(gpointer data) { delete static_cast<MainTask*>(data); }

}  // namespace

void post_to_main(std::function<void()> task, bool now_if_main) {
  GMainContext* main = g_main_context_default();
  // Runs inline only when asked to and when this thread owns the default context, so a task never
  // runs off the main loop.
  if (now_if_main && g_main_context_is_owner(main)) {
    task();
    return;
  }
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_main_task, new MainTask{std::move(task)}, free_main_task);
  g_source_attach(source, main);
  g_source_unref(source);
}

WorkerPool::WorkerPool(unsigned threads) {
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() { shutdown(); }

void WorkerPool::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void WorkerPool::shutdown() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) {
    if (t.joinable()) t.join();
  }
  threads_.clear();
}

void WorkerPool::work() {
  while (true) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // The queue can be empty here only when stopping, so every task queued before shutdown is
      // still run.
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    try {
      task();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "worker task failed: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "worker task failed\n");
    }
  }
}

}  // namespace fw::detail
