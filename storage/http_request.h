#pragma once
// One HTTP or HTTPS request at a time, carried out by a thread of the request object
// while the caller's thread waits in `Run`, keeps its front end alive and watches the
// transfer: a progress handler (or the host's message pump) is called every 10 ms, a
// watchdog cancels a request that makes no progress for `TimeOut` milliseconds, and a
// thread that does not come back from a cancelled transfer is abandoned (the object is
// dead from then on and answers every run with 600). The transfer itself is libcurl's.
//
// The thread and the object share one state block (storage/http_transfer.h); the thread
// owns a reference to it and nothing else of the caller's, so an abandoned thread can
// finish whenever it likes without touching freed memory. Answer bytes reach the caller's
// output stream through that block, on the caller's thread; a request body is read by the
// thread from memory or from its own handle on the body file. Neither direction holds more
// than a few hundred kilobytes at a time.
//
// Connections are kept between the requests of one object: its transfers share one
// connection cache, so requests to the same host reuse the open connection where the
// server allows it. Objects do not share connections.
//
// Every outcome is one status number: the HTTP status of the answer, or one of the error
// numbers of storage/http_errors.h.

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/date_time.h"
#include "storage/http_errors.h"
#include "storage/http_progress.h"

namespace qb {

class tHost;
struct tCrackedUrl;
namespace http {
struct tShared;
struct tJob;
}  // namespace http

// ---- the internet library ----

// Levels of the internet library: 0 not loaded (no request can be made), 3 loaded with
// everything the program uses (piecewise sending, the connection-state probe).
inline constexpr int kInternetNotLoaded = 0;
inline constexpr int kInternetFull = 3;

// The user agent of the program.
inline constexpr const char* kInternetAgent = "quillbank";

// Loads the transfer library once and remembers the user agent (the program uses
// kInternetAgent); later calls return the level of the first one.
int LoadInternetLibrary(const std::string& agent);
// The level (0 before LoadInternetLibrary).
int InternetLibraryLevel();
// The user agent sent with every request.
std::string InternetUserAgent();

// ---- request flags ----

inline constexpr std::uint32_t kFlagNoCacheWrite = 0x04000000;
inline constexpr std::uint32_t kFlagSecure = 0x00800000;  // set for https URLs
inline constexpr std::uint32_t kFlagKeepConnection = 0x00400000;
inline constexpr std::uint32_t kFlagNoAutoRedirect = 0x00200000;
// No automatic authentication: the request sends the Basic authorization header itself
// (when a user name is set) instead of answering the server's challenge.
inline constexpr std::uint32_t kFlagNoAuth = 0x00040000;
// The flags every request starts with.
inline constexpr std::uint32_t kDefaultRequestFlags =
    kFlagNoCacheWrite | kFlagKeepConnection | kFlagNoAuth;

inline constexpr std::int32_t kDefaultHttpTimeOut = 30000;
// Request bodies of at least this size are sent in pieces of this size.
inline constexpr std::int64_t kHttpPieceSize = 1024;

class tWinInetHttp {
 public:
  // Called on every pass of the wait loop; false asks to cancel the request.
  using tProgressHandler = std::function<bool(tWinInetHttp& request)>;

  // Raises the assertion of "WinInetHttp" when the internet library is not loaded.
  tWinInetHttp();
  // Ends the thread (or leaves an abandoned one to itself).
  ~tWinInetHttp();
  tWinInetHttp(const tWinInetHttp&) = delete;
  tWinInetHttp& operator=(const tWinInetHttp&) = delete;

  // ---- settings before a run ----
  // An HTTP method name; anything else raises the assertion of "WinInetHttp" in Run.
  std::string Method = "GET";
  // Extra request header lines ("Name: value"); lines with line breaks are left out.
  std::vector<std::string> RequestHeaders;
  // Media types offered as acceptable, in order (at most 100; an empty one ends the list).
  // None: no Accept header is sent.
  std::vector<std::string> AcceptTypes;
  // When set, the answer body goes here instead of to the response body. Not owned.
  std::ostream* OutputStream = nullptr;
  // The most bytes of an answer body kept in memory (without OutputStream); 0 for no
  // bound. A longer answer stops the transfer with kHttpAnswerTooLarge.
  std::int64_t MaxResponseBytes = 0;
  // When set, the request body is streamed from this file instead of the in-memory body.
  std::string RequestBodyFile;
  tProgressHandler ProgressHandler;
  // Asked to process pending messages on every pass when there is no progress handler.
  tHost* Host = nullptr;
  // Milliseconds without progress before the request is cancelled (status 12002).
  std::int32_t TimeOut = kDefaultHttpTimeOut;
  std::uint32_t RequestFlags = kDefaultRequestFlags;
  bool WantLastModified = false;
  // "*": the proxy the environment configures (http_proxy, ...); empty: none; else the
  // proxy host, with ProxyPort when that is not -1.
  std::string Proxy = "*";
  std::int32_t ProxyPort = -1;
  std::string ProxyUserName;
  std::string ProxyPassword;
  // A CA or server certificate file (PEM) trusted besides the system's store; empty: the
  // system's store only. Certificates are always verified.
  std::string CaFile;

  // Each raises the assertion of "WinInetHttp" while a request is in progress.
  void SetUserName(const std::string& name);
  void SetPassword(const std::string& password);
  void SetRequestBody(const std::string& text);
  std::string GetResponseText() const;
  const std::string& UserName() const { return userName_; }

  // Performs the request and returns its status (also in Status()).
  std::int32_t Run(const std::string& url);

  // ---- results (each read under the lock) ----
  std::int32_t Status() const;
  std::string StatusText() const;
  // The raw header lines of the answer, its status line first.
  std::vector<std::string> ResponseHeaders() const;
  tDateTime LastModified() const;
  // The URL the request was last redirected to, or empty.
  std::string RedirectUrl() const;
  // The transfer library's own description of the last failure (for the log).
  std::string ErrorDetail() const;
  double TransferRate() const;
  std::uint8_t State() const;
  double GetProgress() const;
  std::int64_t BytesSent() const;
  std::int64_t BytesToSend() const;
  std::int64_t BytesReceived() const;
  std::int64_t ContentLength() const;
  // The pieces the request body of the last run was handed over in.
  std::int32_t PiecesSent() const;

  // The text for a status: the answer's status text below 1000, else HttpErrorText.
  std::string GetErrorText(std::int32_t status) const;

  // Parts of the last cracked URL.
  bool Secure() const { return secure_; }
  const std::string& Url() const { return url_; }
  const std::string& HostName() const { return host_; }
  std::uint16_t Port() const { return port_; }
  const std::string& Path() const { return path_; }
  const std::string& Extra() const { return extra_; }

  // Becomes ready when the thread of this object has let go of everything it held and is
  // returning, also after the object is gone (for an abandoned thread).
  std::shared_future<void> ThreadEnded() const { return ended_; }

 private:
  // The state of one run's wait loop.
  struct tWait;

  bool StartThread();
  void CheckNotInRequest() const;
  void Abandon();

  // The steps of Run, in order.
  std::int32_t CheckRunnable();
  std::int32_t TakeUrl(const std::string& url, tCrackedUrl& cracked);
  http::tJob BuildJob(const tCrackedUrl& cracked, std::int64_t& bodySize) const;
  bool HandOver(http::tJob job);
  void WaitForThread(tWait& wait);
  std::int32_t Conclude(const tWait& wait);

  // The parts of the wait loop.
  bool TakeAnswer(tWait& wait);
  void Deliver(tWait& wait);
  void WatchPass(tWait& wait);
  bool CancelIfStopping(tWait& wait);
  void StopAfterFailure(http::tShared* s);

  std::shared_ptr<http::tShared> shared_;
  std::thread thread_;
  std::shared_future<void> ended_;

  std::string userName_;
  std::string password_;
  std::shared_ptr<const std::string> requestBody_ = std::make_shared<const std::string>();
  std::string responseBody_;
  std::string url_;
  bool secure_ = false;
  std::string host_ = "localhost";
  std::uint16_t port_ = 0;
  std::string path_;
  std::string extra_;
};

}  // namespace qb
