// Large reads of documents held at once: more requests than slots, each on its
// own lane as in the program, and the page taking the answers one by one.
#include "src/lib/dispatch.hpp"
#include "tests/native/app/fake_app.hpp"
#include "tests/native/commands/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tovrin {
namespace {

using namespace std::chrono_literals;
using testing::FakeApp;
using testing::FakeInvoke;
using testing::ScratchDir;
using testing::write_bytes;

// Runs each lane's task on a thread of its own, as the runtime does.
class ThreadedApp : public FakeApp {
 public:
  ~ThreadedApp() override {
    for (auto& thread : threads_) thread.join();
  }
  void spawn_in_lane(const std::string& lane, std::function<void()> task) override {
    lanes.push_back(lane);
    threads_.emplace_back(std::move(task));
  }

 private:
  std::vector<std::thread> threads_;
};

// The page's side of one read: the answer, and what it keeps until the page
// says it has the bytes.
class Page {
 public:
  class Read : public FakeInvoke {
   public:
    Read(Page& page, std::string path) : FakeInvoke("read_markdown_file", nlohmann::json{{"path", path}}), page_(page) {}
    void keep_until_delivered(std::shared_ptr<void> held) override { held_ = std::move(held); }
    void resolve_bytes(std::vector<std::uint8_t> bytes) override {
      FakeInvoke::resolve_bytes(std::move(bytes));
      page_.answered(this);
    }
    // The page has the bytes.
    void take() { held_.reset(); }

   private:
    Page& page_;
    std::shared_ptr<void> held_;
  };

  void answered(Read* read) {
    std::lock_guard lock(mutex_);
    answered_.push_back(read);
    changed_.notify_all();
  }
  // The answers so far, once there are `count` or the wait is over.
  int answers_after(int count, std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, wait, [&] { return static_cast<int>(answered_.size()) >= count; });
    return static_cast<int>(answered_.size());
  }
  // The `i`-th read answered.
  Read* answer(std::size_t i) {
    std::lock_guard lock(mutex_);
    return answered_.at(i);
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Read*> answered_;
};

TEST(ReadBound, LargeReadsBeyondTheSlotsWaitTheirTurnAndAllAreAnswered) {
  constexpr int kLarge = 10;
  constexpr int kSlots = static_cast<int>(kWholeFileReadsAtOnce);
  ScratchDir dir;
  std::vector<std::string> contents;
  for (int i = 0; i < kLarge; ++i) {
    contents.push_back(std::string(kSmallReadBytes + 1 + i, static_cast<char>('a' + i)));
    write_bytes(dir / ("large-" + std::to_string(i) + ".txt"), contents.back());
  }
  write_bytes(dir / "small.md", "# small\n");

  Page page;
  ThreadedApp app;
  std::vector<std::shared_ptr<Page::Read>> reads;
  for (int i = 0; i < kLarge; ++i) {
    reads.push_back(std::make_shared<Page::Read>(page, dir / ("large-" + std::to_string(i) + ".txt")));
    ASSERT_TRUE(dispatch_command(app, reads.back()));
  }
  // As many as there are slots are answered; the others wait on their lanes.
  EXPECT_EQ(page.answers_after(kSlots, 10s), kSlots);
  EXPECT_EQ(page.answers_after(kSlots + 1, 300ms), kSlots);
  EXPECT_EQ(whole_file_reads().held(), kWholeFileReadsAtOnce);

  // A small document needs no slot.
  auto small = std::make_shared<Page::Read>(page, dir / "small.md");
  ASSERT_TRUE(dispatch_command(app, small));
  EXPECT_EQ(page.answers_after(kSlots + 1, 10s), kSlots + 1);
  EXPECT_EQ(std::string(small->bytes.begin(), small->bytes.end()), "# small\n");

  // Each large answer the page takes lets exactly one more read in.
  int answered = kSlots + 1;
  for (int taken = 0, next = 0; taken < kLarge; ++taken, ++next) {
    Page::Read* read = page.answer(next);
    if (read == small.get()) read = page.answer(++next);
    read->take();
    const int expected = std::min(answered + 1, kLarge + 1);
    EXPECT_EQ(page.answers_after(expected, 10s), expected) << "after " << taken + 1 << " taken";
    EXPECT_EQ(page.answers_after(expected + 1, 50ms), expected);
    answered = expected;
    EXPECT_LE(whole_file_reads().held(), kWholeFileReadsAtOnce);
  }
  for (int i = 0; i < kLarge; ++i) {
    EXPECT_EQ(reads[i]->answers, 1);
    EXPECT_TRUE(std::string(reads[i]->bytes.begin(), reads[i]->bytes.end()) == contents[i]) << i;
  }
  EXPECT_EQ(whole_file_reads().held(), 0u);
}

TEST(ReadGate, WaitersGoInTurnAndAllGoOnceOpened) {
  ReadGate gate(1);
  auto first = gate.enter();
  std::vector<int> order;
  std::mutex mutex;
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&, i] {
      auto slot = gate.enter();
      std::lock_guard lock(mutex);
      order.push_back(i);
    });
    // Each arrives after the one before, however busy the machine.
    while (gate.waiting() < static_cast<std::size_t>(i + 1)) std::this_thread::sleep_for(1ms);
  }
  first.reset();
  for (auto& waiter : waiters) waiter.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));

  // At quit, reads waiting for a slot that will never be freed go on.
  auto stuck = gate.enter();
  std::thread late([&] { auto slot = gate.enter(); });
  while (gate.waiting() < 1) std::this_thread::sleep_for(1ms);
  gate.open_all();
  late.join();
  EXPECT_EQ(gate.held(), 1u);
}

}  // namespace
}  // namespace tovrin
