/*
 * Appends under the queue's lock, and takes the queue by swapping it with an empty vector, so the
 * lock is held only for the swap and the paths are handed over without copying.
 */
#include "src/commands/pending_open_files.hpp"

#include "src/base/fatal.hpp"

namespace tovrin::commands {

bool queue_open_files(PendingOpenFiles& state, std::vector<std::string> paths) {
  auto queue = state.queue.lock();
  if (queue.poisoned()) return false;
  for (auto& path : paths) queue->push_back(std::move(path));
  return true;
}

std::vector<std::string> take_pending_open_files(PendingOpenFiles& state) {
  std::vector<std::string> taken;
  {
    auto queue = state.queue.lock();
    if (queue.poisoned()) fatal_stop("待打开文件队列锁已中毒");
    taken.swap(*queue);
  }
  return taken;
}

}  // namespace tovrin::commands
