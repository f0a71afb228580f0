// Serial lanes of work: tasks given with the same lane name run one after
// another in the order given; different lanes run side by side. A lane has a
// thread of its own while it has work and none while it is idle, so a long task
// (a read of hundreds of megabytes, a scan of a large tree) holds up only the
// tasks queued behind it on its own lane.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

namespace fw::core {

class Lanes {
 public:
  Lanes() = default;
  ~Lanes();
  Lanes(const Lanes&) = delete;
  Lanes& operator=(const Lanes&) = delete;

  // Queues `task` on `lane`. Returns false, and drops the task, after shutdown.
  // Throws std::system_error when a thread for an idle lane cannot be started.
  bool post(const std::string& lane, std::function<void()> task);

  // Waits until every task given so far has run (a save asked just before
  // quit still lands). Later posts are dropped.
  void shutdown();

 private:
  void drain(const std::string& lane);

  std::mutex mutex_;
  std::condition_variable idle_;
  // Only lanes with a thread are present; a lane's thread removes it when it
  // finds the lane empty.
  std::unordered_map<std::string, std::deque<std::function<void()>>> lanes_;
  int threads_ = 0;
  bool stopping_ = false;
};

}  // namespace fw::core
