/*
 * Hands calls from any thread to the draining thread in posting order; one mutex guards the list
 * and a condition variable wakes a waiter.
 */
#include "platform/event_queue.h"

namespace qb {

void tEventQueue::Post(std::function<void()> call) {
  {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  posted_.notify_all();
}

int tEventQueue::Drain() {
  std::deque<std::function<void()>> calls;
  {
    std::lock_guard lock(mutex_);
    // Calls run after the lock is released, so a call may Post; those wait for the next Drain.
    calls.swap(calls_);
  }
  for (auto& call : calls)
    if (call) call();
  return static_cast<int>(calls.size());
}

int tEventQueue::WaitAndDrain(std::chrono::milliseconds timeout) {
  {
    std::unique_lock lock(mutex_);
    // The predicate covers calls posted before the wait and spurious wakeups; on timeout Drain
    // still runs.
    posted_.wait_for(lock, timeout, [this] { return !calls_.empty(); });
  }
  return Drain();
}

std::size_t tEventQueue::Pending() const {
  std::lock_guard lock(mutex_);
  return calls_.size();
}

}  // namespace qb
