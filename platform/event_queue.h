#pragma once
// Calls handed from a worker thread to the front end's thread. The core has no event loop
// of its own: a front end gives it a poster, and the calls run when the front end gets to
// them on its own thread (the desktop program posts them to its event loop; the
// command-line program and the tests drain a tEventQueue).

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace qb {

class tUiPoster {
 public:
  virtual ~tUiPoster() = default;
  // May be called from any thread; `call` runs later on the front end's thread.
  virtual void Post(std::function<void()> call) = 0;
};

// A poster whose calls run when its owner drains it.
class tEventQueue : public tUiPoster {
 public:
  void Post(std::function<void()> call) override;
  // Runs the calls queued so far on the calling thread, in order; returns how many ran.
  int Drain();
  // Waits until a call is queued or the time is up, then drains; returns how many ran.
  int WaitAndDrain(std::chrono::milliseconds timeout);
  std::size_t Pending() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> calls_;
};

}  // namespace qb
