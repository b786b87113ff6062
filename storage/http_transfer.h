#pragma once
// The state block that a request object (storage/http_request.h) and its thread share,
// and the body of that thread. Only the request object uses this header.
//
// The thread holds a std::shared_ptr to the block and nothing else of the caller's: the
// job it works on is a copy, answer bytes go into the block's pipe (the caller's thread
// moves them on), and the body file is opened by the thread itself. So a thread that the
// caller gave up on can finish whenever it likes; the last owner frees the block.

#include <curl/curl.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/date_time.h"
#include "storage/http_progress.h"

namespace qb::http {

// One request as the thread performs it.
struct tJob {
  std::string url;  // without credentials and fragment
  std::string method;
  // The request header block, one line each (the Basic authorization among them).
  std::vector<std::string> headers;
  std::int64_t headerBlockLength = 0;
  std::string acceptHeader;                 // "Accept: ..." or empty for none
  std::shared_ptr<const std::string> body;  // the body in memory (never null), or
  std::string bodyFile;                     // the file to stream it from
  bool noBody = false;                      // HEAD: the answer has no body
  bool upload = false;                      // the request carries a body (possibly of 0 bytes)
  bool piecewise = false;  // bodies of kHttpPieceSize or more go in pieces of that size
  std::string userName;    // for answering the server's challenge; empty: none
  std::string password;
  bool followRedirects = true;
  bool proxyFromEnvironment = true;
  std::string proxy;  // when not from the environment: "" for none, else host[:port]
  std::string proxyUserName;
  std::string proxyPassword;
  bool wantLastModified = false;
  std::string agent;
  std::string caFile;  // a CA or server certificate (PEM) trusted besides the system's
};

struct tResults {
  std::int32_t status = 0;
  std::string statusText;
  std::vector<std::string> headers;
  tDateTime lastModified = 0;
  std::string redirectUrl;
  std::string errorDetail;
  double rate = 0;
};

// Answer bytes the block holds for the caller before the thread waits for room.
inline constexpr std::size_t kPipeLimit = 256 * 1024;

struct tShared {
  // With `transfer` the block gets its connection cache (a live object's block); without
  // it the block only carries the results of a dead object.
  explicit tShared(bool transfer);
  ~tShared();
  tShared(const tShared&) = delete;
  tShared& operator=(const tShared&) = delete;

  // Stops the running transfer: wakes the thread wherever it waits.
  void Cancel();

  std::mutex lock;
  std::condition_variable toCaller;  // the request ended, or answer bytes wait
  std::condition_variable toThread;  // a job, a cancel, or room in the pipe
  CURLM* multi = nullptr;            // owned; its connection cache outlives single transfers
  std::atomic<bool> cancel{false};

  // Guarded by `lock`.
  bool busy = false;       // a request is in progress (set by the caller, cleared by the thread)
  bool quit = false;       // the object is going away
  bool abandoned = false;  // the caller gave up on the thread
  tJob job;
  tHttpCounters counters;
  std::int32_t pieces = 0;
  double progress = 0;
  tResults results;
  std::string pipe;  // answer bytes on their way to the caller
};

// The thread: waits for jobs and performs them until the object quits or abandons it.
// `ended` becomes ready when the thread has let go of the block.
void RunRequestThread(std::shared_ptr<tShared> shared, std::promise<void> ended);

}  // namespace qb::http
