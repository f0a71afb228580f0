// The serial lanes under the asynchronous runtime: order within a lane, lanes
// side by side, and what shutdown does with queued and running tasks.
#include <fwcore/lanes.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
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

TEST(Lanes, ShutdownWaitsForTheRunningTaskDropsTheQueuedOnesAndRefusesLaterPosts) {
  Lanes lanes;
  std::promise<void> started, release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> first_finished{false}, second_ran{false};
  auto queued_capture = std::make_shared<int>(0);
  lanes.post("write:/a", [&, released] {
    started.set_value();
    released.wait();
    std::this_thread::sleep_for(20ms);
    first_finished = true;
  });
  lanes.post("write:/a", [&second_ran, queued_capture] { second_ran = true; });
  started.get_future().wait();

  auto stopping = std::async(std::launch::async, [&] { lanes.shutdown(); });
  // The queued task is dropped (its captures released) while the first still runs.
  for (int i = 0; i < 2000 && queued_capture.use_count() > 1; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(queued_capture.use_count(), 1);
  EXPECT_EQ(stopping.wait_for(50ms), std::future_status::timeout);
  release.set_value();
  stopping.get();
  EXPECT_TRUE(first_finished);
  EXPECT_FALSE(second_ran);
  EXPECT_FALSE(lanes.post("write:/a", [&second_ran] { second_ran = true; }));
  EXPECT_FALSE(second_ran);
}

}  // namespace
}  // namespace fw::core
