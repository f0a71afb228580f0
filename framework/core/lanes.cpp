#include <fwcore/lanes.hpp>

#include <cstdio>
#include <exception>
#include <thread>
#include <utility>

namespace fw::core {

Lanes::~Lanes() { shutdown(); }

bool Lanes::post(const std::string& lane, std::function<void()> task) {
  std::unique_lock lock(mutex_);
  if (stopping_) return false;
  auto [queue, idle] = lanes_.try_emplace(lane);
  queue->second.push_back(std::move(task));
  if (!idle) return true;
  try {
    // Detached: shutdown() waits for the count instead, and a lane's thread
    // touches nothing of this object after it has counted itself out.
    std::thread([this, lane] { drain(lane); }).detach();
  } catch (...) {
    lanes_.erase(queue);
    throw;
  }
  ++threads_;
  return true;
}

void Lanes::shutdown() {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  idle_.wait(lock, [this] { return threads_ == 0; });
}

void Lanes::drain(const std::string& lane) {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      auto queue = lanes_.find(lane);
      if (queue->second.empty()) {
        lanes_.erase(queue);
        --threads_;
        // Notified under the lock, so shutdown() cannot return (and this object
        // go) before the notification is done.
        idle_.notify_all();
        return;
      }
      task = std::move(queue->second.front());
      queue->second.pop_front();
    }
    try {
      task();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "task on lane %s failed: %s\n", lane.c_str(), e.what());
    } catch (...) {
      std::fprintf(stderr, "task on lane %s failed\n", lane.c_str());
    }
  }
}

}  // namespace fw::core
