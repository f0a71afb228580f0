// The serial lanes under the asynchronous runtime: order within a lane, lanes
// side by side, and what shutdown does with queued and running tasks.
#include <fwcore/lanes.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <vector>

namespace fw::core {
namespace {

using namespace std::chrono_literals;

// Counts finished tasks and lets a test wait for a number of them.
class Done {
 public:
  void one() {
    std::lock_guard lock(mutex_);
    ++count_;
    changed_.notify_all();
  }
  bool wait_for(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 20s, [&] { return count_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

TEST(Lanes, TasksOfOneLaneRunOneAtATimeInTheOrderPosted) {
  Lanes lanes;
  Done done;
  std::mutex mutex;
  std::vector<int> order;
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  const auto task = [&](int i) {
    return [&, i] {
      if (inside.fetch_add(1) != 0) overlapped = true;
      std::this_thread::sleep_for(std::chrono::microseconds(i % 7));
      {
        std::lock_guard lock(mutex);
        order.push_back(i);
      }
      inside.fetch_sub(1);
      done.one();
    };
  };
  // Two rounds: the lane goes idle in between and gets a new thread.
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(lanes.post("write:/a", task(i)));
  ASSERT_TRUE(done.wait_for(100));
  for (int i = 100; i < 200; ++i) ASSERT_TRUE(lanes.post("write:/a", task(i)));
  ASSERT_TRUE(done.wait_for(200));
  std::vector<int> expected(200);
  for (int i = 0; i < 200; ++i) expected[i] = i;
  EXPECT_EQ(order, expected);
  EXPECT_FALSE(overlapped);
}

TEST(Lanes, ALongTaskHoldsUpOnlyItsOwnLane) {
  Lanes lanes;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  Done done;
  lanes.post("read:/big", [released, &done] {
    released.wait();
    done.one();
  });
  std::promise<void> quick;
  lanes.post("scan", [&quick] { quick.set_value(); });
  EXPECT_EQ(quick.get_future().wait_for(20s), std::future_status::ready);
  release.set_value();
  EXPECT_TRUE(done.wait_for(1));
}

TEST(Lanes, ShutdownWaitsForEveryTaskGivenBeforeAndRefusesLaterPosts) {
  Lanes lanes;
  std::promise<void> started, release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> finished{0};
  lanes.post("file:/a", [&, released] {
    started.set_value();
    released.wait();
    ++finished;
  });
  // Queued behind the running one, like a save asked just before quit.
  lanes.post("file:/a", [&finished] { ++finished; });
  lanes.post("scan_tree", [&finished] { ++finished; });
  started.get_future().wait();

  auto stopping = std::async(std::launch::async, [&] { lanes.shutdown(); });
  EXPECT_EQ(stopping.wait_for(50ms), std::future_status::timeout);
  release.set_value();
  stopping.get();
  EXPECT_EQ(finished, 3);
  bool late_ran = false;
  EXPECT_FALSE(lanes.post("file:/a", [&late_ran] { late_ran = true; }));
  EXPECT_FALSE(late_ran);
}

}  // namespace
}  // namespace fw::core
