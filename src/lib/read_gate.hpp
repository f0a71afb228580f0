// A bound on the whole-file reads whose bytes the native side holds at once.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace tovrin {

// Slots for reads that hold a whole file in memory. A read takes a slot before
// it reads and keeps it until the page has the bytes; the others wait their
// turn, in the order they came. Waiting happens on the read's own lane, never
// on the main loop.
class ReadGate {
 public:
  explicit ReadGate(std::size_t slots) : free_(slots) {}
  ReadGate(const ReadGate&) = delete;
  ReadGate& operator=(const ReadGate&) = delete;

  // Waits for a free slot and takes it; the slot is free again once every
  // copy of the returned token is gone. After `open_all`, returns at once.
  std::shared_ptr<void> enter();

  // Lets every waiter through from now on. At quit, answers that will never
  // reach the page keep their slots, and no read may wait for them.
  void open_all();

  // How many reads hold a slot now.
  std::size_t held() const;

  // How many reads wait for a slot now.
  std::size_t waiting() const;

 private:
  void leave();

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t free_;
  std::size_t taken_ = 0;
  std::uint64_t next_ticket_ = 0;  // the turn of the next read to arrive
  std::uint64_t serving_ = 0;      // the turn that may take the next free slot
  bool open_ = false;
};

}  // namespace tovrin
