/*
 * Hands out read slots in arrival order: each caller draws a ticket and waits until its turn comes
 * and a slot is free. The slot goes back when the returned token's deleter runs. Once opened, the
 * gate hands out tokens that hold nothing.
 */
#include "src/lib/read_gate.hpp"

namespace tovrin {

std::shared_ptr<void> ReadGate::enter() {
  std::unique_lock lock(mutex_);
  const std::uint64_t ticket = next_ticket_++;
  changed_.wait(lock, [&] { return open_ || (serving_ == ticket && free_ > 0); });
  if (open_) return std::make_shared<int>(0);
  ++serving_;
  --free_;
  ++taken_;
  // The next in line may find a slot free as well.
  changed_.notify_all();
  return std::shared_ptr<void>(this, [](ReadGate* gate) { gate->leave(); });
}

void ReadGate::leave() {
  {
    std::lock_guard lock(mutex_);
    ++free_;
    --taken_;
  }
  changed_.notify_all();
}

void ReadGate::open_all() {
  {
    std::lock_guard lock(mutex_);
    open_ = true;
  }
  changed_.notify_all();
}

std::size_t ReadGate::held() const {
  std::lock_guard lock(mutex_);
  return taken_;
}

std::size_t ReadGate::waiting() const {
  std::lock_guard lock(mutex_);
  // Tickets drawn but not yet served are the waiters: with next ticket 7 and serving 4, three
  // wait.
  return open_ ? 0 : static_cast<std::size_t>(next_ticket_ - serving_);
}

}  // namespace tovrin
