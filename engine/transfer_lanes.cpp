/*
 * Runs queued uploads and downloads on companion connections, one thread per lane, all sharing one
 * mutex and one condition variable. Start appends a ticketed transfer to a deque. Each idle lane
 * thread takes the front and stores its result in a map keyed by ticket, where Wait, WaitFor or
 * WaitUnlessStopped collect it. Cancel and the destructor set flags that every lane's progress
 * handler reads, so running transfers end. After Cancel, transfers still queued end as crAborted;
 * the destructor drops them instead.
 */
#include "engine/transfer_lanes.h"

#include <optional>

namespace qb {

tTransferLanes::tTransferLanes(tQuillbankConnection& origin, int lanes) {
  for (int i = 0; i < lanes; ++i) {
    std::unique_ptr<tQuillbankConnection> companion = origin.Companion();
    // The first companion the origin refuses ends the loop, so there may be fewer lanes than
    // asked, and none for a kind without companions.
    if (!companion) break;
    // A lane's transfer stops only when the lanes go away; the user's stop is the caller's.
    companion->SetProgressHandler(
        [this](const std::string&, const std::string&, float, float, std::int64_t) {
          std::lock_guard lock(mutex_);
          return !stopping_ && !cancelled_;
        });
    lanes_.push_back(std::move(companion));
  }
  for (const auto& lane : lanes_)
    threads_.emplace_back([this, connection = lane.get()] { Run(*connection); });
}

tTransferLanes::~tTransferLanes() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queued_.clear();
  }
  changed_.notify_all();
  for (std::thread& thread : threads_)
    thread.join();
}

std::uint64_t tTransferLanes::Start(tLaneTransfer transfer) {
  std::uint64_t ticket = 0;
  {
    std::lock_guard lock(mutex_);
    // Tickets start at 1 and rise by one per call, so 0 is never handed out.
    ticket = ++lastTicket_;
    queued_.push_back({ticket, std::move(transfer)});
  }
  changed_.notify_all();
  return ticket;
}

bool tTransferLanes::Ended(std::uint64_t ticket) {
  std::lock_guard lock(mutex_);
  return ended_.contains(ticket);
}

tLaneResult tTransferLanes::Wait(std::uint64_t ticket) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return ended_.contains(ticket); });
  const auto found = ended_.find(ticket);
  tLaneResult result = std::move(found->second);
  // The result is erased once taken, so a second Wait on the same ticket would block.
  ended_.erase(found);
  return result;
}

bool tTransferLanes::WaitFor(std::uint64_t ticket, std::chrono::milliseconds most) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, most, [&] { return ended_.contains(ticket); });
}

void tTransferLanes::Cancel() {
  std::lock_guard lock(mutex_);
  cancelled_ = true;
}

tLaneResult tTransferLanes::WaitUnlessStopped(std::uint64_t ticket,
                                              const std::function<bool()>& stopRequested,
                                              std::chrono::milliseconds grace) {
  using tClock = std::chrono::steady_clock;
  std::optional<tClock::time_point> cancelAt;
  // Polls every 20 ms. The grace period starts at the first stop seen and is never reset: with a
  // grace of 2000 ms and a stop seen 5 s in, Cancel comes at the first poll at or after 7 s and is
  // repeated on later polls, which only sets the flag again.
  while (!WaitFor(ticket, std::chrono::milliseconds(20))) {
    if (!cancelAt && stopRequested()) cancelAt = tClock::now() + grace;
    if (cancelAt && tClock::now() >= *cancelAt) Cancel();
  }
  return Wait(ticket);
}

void tTransferLanes::Run(tQuillbankConnection& connection) {
  for (;;) {
    tQueued next;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stopping_ || !queued_.empty(); });
      // On stopping, the thread returns even with items still queued; the destructor has already
      // cleared the queue.
      if (stopping_) return;
      next = std::move(queued_.front());
      queued_.pop_front();
    }
    const tLaneTransfer& transfer = next.transfer;
    tLaneResult result;
    bool cancelled = false;
    {
      std::lock_guard lock(mutex_);
      // cancelled_ is never cleared, so after one Cancel every later transfer ends as crAborted
      // without touching the server.
      cancelled = cancelled_;
    }
    if (cancelled) {
      result.result = crAborted;
    } else {
      result.result = transfer.upload
                          ? connection.Upload(transfer.local, transfer.remote, transfer.display)
                          : connection.Download(transfer.remote, transfer.local, transfer.display);
      result.code = connection.GetLastCode();
      result.text = connection.GetLastText();
      // `then` runs on the lane thread, outside the lock, and only after a transfer that returned
      // crOk.
      if (result.result == crOk && transfer.then) transfer.then();
    }
    {
      std::lock_guard lock(mutex_);
      ended_[next.ticket] = std::move(result);
    }
    changed_.notify_all();
  }
}

}  // namespace qb
