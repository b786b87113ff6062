#pragma once
// Transfers on connections of their own. While the run works on the next file, the objects
// of the files before it go up (and, for a restore, the next objects come down) over
// further connections to the same server space, each on a thread of its own, so that the
// run no longer waits for the server's answer to one request before it sends the next.
//
// The lanes only move bytes: they never call the host, never touch the index or the
// quota and decide nothing. The caller takes each result on its own thread by the ticket
// it was given and does with it what the run on one connection would have done. A kind of
// connection that offers no companions (FTP, whose servers often allow one login at a
// time) gives no lanes; the caller then transfers on its own connection as before.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "storage/connection.h"

namespace qb {

struct tLaneTransfer {
  bool upload = true;
  std::string local;  // the file that goes up, or the file a download becomes
  std::string remote;
  std::string display;
  // Runs on the lane after the transfer went well (may be empty).
  std::function<void()> then;
};

struct tLaneResult {
  tConnectionResult result = crOther;
  std::int32_t code = 0;
  std::string text;  // the connection's last text
};

class tTransferLanes {
 public:
  // Up to `lanes` companions of `origin`; none when its kind offers none.
  tTransferLanes(tQuillbankConnection& origin, int lanes);
  // Transfers still queued are dropped; running ones are stopped (crAborted) and waited for.
  ~tTransferLanes();
  tTransferLanes(const tTransferLanes&) = delete;
  tTransferLanes& operator=(const tTransferLanes&) = delete;

  bool Available() const { return !lanes_.empty(); }
  // Queues a transfer; it runs as soon as a lane is free, in the order queued. Its ticket.
  std::uint64_t Start(tLaneTransfer transfer);
  // Whether the transfer has ended (its result waits).
  bool Ended(std::uint64_t ticket);
  // Waits for the transfer's end and gives its result; once per ticket.
  tLaneResult Wait(std::uint64_t ticket);
  // Waits at most `most` for the transfer's end; whether it has ended.
  bool WaitFor(std::uint64_t ticket, std::chrono::milliseconds most);
  // Stops the running transfers and every one queued: they end with crAborted.
  void Cancel();
  // Wait, but a stop the caller's `stopRequested` tells cancels the transfers `grace` after
  // it was first seen.
  tLaneResult WaitUnlessStopped(std::uint64_t ticket, const std::function<bool()>& stopRequested,
                                std::chrono::milliseconds grace);

 private:
  struct tQueued {
    std::uint64_t ticket;
    tLaneTransfer transfer;
  };
  void Run(tQuillbankConnection& connection);

  std::vector<std::unique_ptr<tQuillbankConnection>> lanes_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<tQueued> queued_;
  std::map<std::uint64_t, tLaneResult> ended_;
  std::uint64_t lastTicket_ = 0;
  bool stopping_ = false;
  bool cancelled_ = false;
};

}  // namespace qb
