// A value behind a lock that remembers a holder's failure. std::mutex has no
// notion of a holder that failed mid-update, so the guard marks the state
// poisoned when it is released while an exception is propagating; every later
// taker sees the mark and decides what a poisoned state means for it.
#pragma once

#include <exception>
#include <mutex>
#include <utility>

namespace tovrin {

template <class T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}

  class Lock {
   public:
    Lock(Lock&& other) noexcept = default;
    ~Lock() {
      if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_at_entry_) owner_->poisoned_ = true;
    }
    T& operator*() { return owner_->value_; }
    T* operator->() { return &owner_->value_; }
    // True when an earlier holder failed while holding the lock.
    bool poisoned() const { return was_poisoned_; }

   private:
    friend class Guarded;
    explicit Lock(Guarded* owner)
        : owner_(owner), lock_(owner->mutex_), exceptions_at_entry_(std::uncaught_exceptions()),
          was_poisoned_(owner->poisoned_) {}
    Guarded* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_at_entry_;
    bool was_poisoned_;
  };

  Lock lock() { return Lock(this); }
  // Marks the state poisoned, as a holder that failed would (tests use it).
  void poison() {
    std::lock_guard guard(mutex_);
    poisoned_ = true;
  }

 private:
  std::mutex mutex_;
  bool poisoned_ = false;
  T value_{};
};

}  // namespace tovrin
