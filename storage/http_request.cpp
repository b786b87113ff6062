#include "storage/http_request.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <system_error>

#include "platform/base64.h"
#include "shell/core/assertion.h"
#include "shell/core/host.h"
#include "storage/http_transfer.h"
#include "storage/http_url.h"

namespace qb {
namespace {

using tClock = std::chrono::steady_clock;

constexpr const char* kUnit = "WinInetHttp";
constexpr auto kPass = std::chrono::milliseconds(10);
// Passes after a cancel before a thread that has not come back is given up.
constexpr int kCancelPasses = 200;
// How long the destructor waits for a thread that is still working.
constexpr auto kEndWait = std::chrono::seconds(2);
constexpr size_t kMaxAcceptTypes = 100;

// The transfer library, set up once per process; read-only afterwards.
struct tLibrary {
  std::once_flag once;
  std::atomic<int> level{kInternetNotLoaded};
  std::string agent;
};

tLibrary& Library() {
  static tLibrary library;
  return library;
}

// A header line the request can send as it is: not empty, no line break inside.
bool UsableHeaderLine(const std::string& line) {
  return !line.empty() && line.find_first_of("\r\n") == std::string::npos &&
         line.find(':') != std::string::npos;
}

// A method name as HTTP allows it (a token): nothing that could end the request line.
bool UsableMethod(const std::string& method) {
  return !method.empty() && std::all_of(method.begin(), method.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
  });
}

}  // namespace

// ---- the internet library ----

int LoadInternetLibrary(const std::string& agent) {
  tLibrary& library = Library();
  std::call_once(library.once, [&] {
    library.agent = agent;
    const curl_version_info_data* version = curl_version_info(CURLVERSION_NOW);
    // 7.80 brought everything the request thread relies on (the pre-request callback;
    // waking a waiting transfer from another thread came with 7.68).
    const bool recent = version && version->version_num >= 0x075000;
    if (recent && curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK)
      library.level.store(kInternetFull, std::memory_order_release);
  });
  return library.level.load(std::memory_order_acquire);
}

int InternetLibraryLevel() {
  return Library().level.load(std::memory_order_acquire);
}

std::string InternetUserAgent() {
  return InternetLibraryLevel() != kInternetNotLoaded ? Library().agent : std::string();
}

// ---- the request ----

tWinInetHttp::tWinInetHttp() {
  Check(InternetLibraryLevel() != kInternetNotLoaded, kUnit);
  shared_ = std::make_shared<http::tShared>(true);
  if (!shared_->multi) shared_->counters.state = kHttpDead;
  std::promise<void> none;  // no thread yet
  none.set_value();
  ended_ = none.get_future().share();
}

tWinInetHttp::~tWinInetHttp() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard guard(shared_->lock);
    shared_->quit = true;
  }
  shared_->Cancel();
  if (ended_.wait_for(kEndWait) == std::future_status::ready)
    thread_.join();
  else
    thread_.detach();  // it holds its own reference to the block
}

bool tWinInetHttp::StartThread() {
  if (!shared_->multi) return false;
  std::promise<void> ended;
  std::shared_future<void> future = ended.get_future().share();
  try {
    thread_ = std::thread(http::RunRequestThread, shared_, std::move(ended));
  } catch (const std::system_error&) {
    return false;
  }
  ended_ = std::move(future);
  return true;
}

void tWinInetHttp::CheckNotInRequest() const {
  std::lock_guard guard(shared_->lock);
  Check(!shared_->busy, kUnit);
}

void tWinInetHttp::SetUserName(const std::string& name) {
  CheckNotInRequest();
  userName_ = name;
}

void tWinInetHttp::SetPassword(const std::string& password) {
  CheckNotInRequest();
  password_ = password;
}

void tWinInetHttp::SetRequestBody(const std::string& text) {
  CheckNotInRequest();
  requestBody_ = std::make_shared<const std::string>(text);
}

std::string tWinInetHttp::GetResponseText() const {
  CheckNotInRequest();
  return responseBody_;
}

// The thread does not come back from a cancelled transfer: the object lets go of it and of
// the block they shared, and is dead from now on. The thread finishes on its own.
void tWinInetHttp::Abandon() {
  auto dead = std::make_shared<http::tShared>(false);
  {
    std::lock_guard guard(shared_->lock);
    shared_->abandoned = true;
    dead->counters = shared_->counters;
    dead->pieces = shared_->pieces;
    dead->progress = shared_->progress;
    dead->results = shared_->results;
  }
  shared_->Cancel();
  dead->counters.state = kHttpDead;
  shared_ = std::move(dead);
  thread_.detach();
}

// ---- the steps of a run ----

namespace {

// The header lines of a job: the caller's usable lines, then the credentials as a Basic
// authorization line (kFlagNoAuth) or kept for the server's challenge; then the length
// of the header block.
void AddHeaderLines(http::tJob& job, const std::vector<std::string>& lines,
                    const std::string& userName, const std::string& password, std::uint32_t flags) {
  for (const std::string& line : lines)
    if (UsableHeaderLine(line)) job.headers.push_back(line);
  if (!userName.empty()) {
    if (flags & kFlagNoAuth) {
      // Added to this request only: the caller's header list stays as it was.
      const std::string line = "Authorization: Basic " + Base64(userName + ":" + password);
      if (UsableHeaderLine(line)) job.headers.push_back(line);
    } else {
      job.userName = userName;
      job.password = password;
    }
  }
  for (const std::string& line : job.headers)
    job.headerBlockLength += static_cast<std::int64_t>(line.size()) + 2;
  if (!job.headers.empty()) job.headerBlockLength += 2;
}

// The Accept header for the offered media types, or empty when none is offered.
std::string AcceptHeader(const std::vector<std::string>& types) {
  std::string accept;
  for (size_t i = 0; i < types.size() && i < kMaxAcceptTypes; ++i) {
    if (types[i].empty()) break;
    if (types[i].find_first_of("\r\n") != std::string::npos) continue;
    accept += (accept.empty() ? "" : ", ") + types[i];
  }
  return accept.empty() ? std::string() : "Accept: " + accept;
}

// Gives the job its body (the file, else the body in memory) and returns the body's size.
std::int64_t AttachBody(http::tJob& job, const std::string& bodyFile,
                        const std::shared_ptr<const std::string>& body) {
  if (!bodyFile.empty()) {
    job.bodyFile = bodyFile;
    std::error_code ignored;
    const auto size = std::filesystem::file_size(bodyFile, ignored);
    return ignored ? 0 : static_cast<std::int64_t>(size);
  }
  job.body = body;  // shared, not copied: the thread only reads it
  return static_cast<std::int64_t>(body->size());
}

// Why the caller stops a transfer, seen from the wait loop.
struct tStopReasons {
  bool aborted = false;       // the progress handler asked to stop
  bool timedOut = false;      // no progress for the time-out
  bool outputFailed = false;  // the output stream refused the answer
  bool tooLarge = false;      // the answer outgrew MaxResponseBytes
};

// The status of a run that was stopped: the first reason that holds decides.
struct tStopStatus {
  bool tStopReasons::*reason;
  std::int32_t status;
};
constexpr tStopStatus kStopStatuses[] = {
    {&tStopReasons::aborted, kHttpCancelled},
    {&tStopReasons::timedOut, kHttpTimeout},
    {&tStopReasons::outputFailed, kHttpLocalFileError},
    {&tStopReasons::tooLarge, kHttpAnswerTooLarge},
};

// The status for the reasons to stop; 0 when there is none.
std::int32_t StatusOfStop(const tStopReasons& stop) {
  for (const tStopStatus& entry : kStopStatuses)
    if (stop.*entry.reason) return entry.status;
  return 0;
}

// A new phase, or bytes moving in the phase that moves them.
bool IsActivity(const tHttpCounters& now, const tHttpCounters& before) {
  return now.state != before.state ||
         (now.state == kHttpSending && now.bytesSent != before.bytesSent) ||
         (now.state == kHttpReceiving && now.bytesReceived != before.bytesReceived);
}

}  // namespace

// The state of one run's wait loop, from the hand-over of the job on.
struct tWinInetHttp::tWait {
  tWait(http::tShared* block, std::int64_t bodySize) : s(block) {
    estimate.Start(bodySize, 0.0);
    seen.state = kHttpConnecting;
  }
  // Milliseconds since the run handed its job over.
  double MsSince(tClock::time_point now) const {
    return std::chrono::duration<double, std::milli>(now - start).count();
  }

  http::tShared* s;  // the block the job went to (shared_ may be replaced when giving up)
  tHttpProgressEstimate estimate;
  const tClock::time_point start = tClock::now();
  tClock::time_point nextPass = start + kPass;
  tClock::time_point lastActivity = start;
  tHttpCounters seen = {};
  std::string chunk;  // answer bytes on their way to the caller's stream or body
  tStopReasons stop;
  bool abandoned = false;
  int cancelPasses = 0;
};

// The steps of a run, in order; each that ends the run early gives its status.
std::int32_t tWinInetHttp::Run(const std::string& url) {
  if (const std::int32_t refused = CheckRunnable(); refused != 0) return refused;
  tCrackedUrl cracked;
  if (const std::int32_t failure = TakeUrl(url, cracked); failure != 0) return failure;
  std::int64_t bodySize = 0;
  http::tJob job = BuildJob(cracked, bodySize);
  if (!HandOver(std::move(job))) return kHttpThreadDead;
  tWait wait(shared_.get(), bodySize);
  WaitForThread(wait);
  return Conclude(wait);
}

// A dead object answers kHttpThreadDead (returned, else 0); a run within a run is an error.
std::int32_t tWinInetHttp::CheckRunnable() {
  http::tShared* s = shared_.get();
  std::lock_guard guard(s->lock);
  if (s->counters.state == kHttpDead) {
    s->results.status = kHttpThreadDead;
    return kHttpThreadDead;
  }
  Check(!s->busy, kUnit);
  return 0;
}

// Cracks the URL and keeps its parts (and the credentials it names); returns the failure
// of a URL that cannot be cracked, which is also the status of the run, else 0.
std::int32_t tWinInetHttp::TakeUrl(const std::string& url, tCrackedUrl& cracked) {
  url_ = url;
  if (const std::int32_t failure = CrackUrl(url, cracked); failure != 0) {
    std::lock_guard guard(shared_->lock);
    shared_->results = {};
    shared_->results.status = failure;
    return failure;
  }
  secure_ = cracked.secure;
  host_ = cracked.host;
  port_ = cracked.port;
  path_ = cracked.path;
  extra_ = cracked.extra;
  if (!cracked.userName.empty()) userName_ = cracked.userName;
  if (!cracked.password.empty()) password_ = cracked.password;
  return 0;
}

// The job for the thread from the settings and the cracked URL; `bodySize` is the size of
// the request body, for the progress estimate.
http::tJob tWinInetHttp::BuildJob(const tCrackedUrl& cracked, std::int64_t& bodySize) const {
  const std::uint32_t flags = RequestFlags | (secure_ ? kFlagSecure : 0u);
  http::tJob job;
  job.url = cracked.requestUrl;
  job.method = Method.empty() ? "GET" : Method;
  Check(UsableMethod(job.method), kUnit);
  AddHeaderLines(job, RequestHeaders, userName_, password_, flags);
  job.acceptHeader = AcceptHeader(AcceptTypes);
  bodySize = AttachBody(job, RequestBodyFile, requestBody_);
  job.noBody = job.method == "HEAD";
  job.upload = !job.noBody && (job.method != "GET" || bodySize > 0 || !job.bodyFile.empty());
  job.piecewise = InternetLibraryLevel() >= 2;
  job.followRedirects = (flags & kFlagNoAutoRedirect) == 0;
  job.proxyFromEnvironment = Proxy == "*";
  if (!job.proxyFromEnvironment && !Proxy.empty())
    job.proxy = Proxy + (ProxyPort != -1 ? ":" + std::to_string(ProxyPort) : std::string());
  job.proxyUserName = ProxyUserName;
  job.proxyPassword = ProxyPassword;
  job.wantLastModified = WantLastModified;
  job.agent = InternetUserAgent();
  job.caFile = CaFile;
  return job;
}

// Starts the thread on the first run and wakes it with the job; false when there is no
// thread (the object is dead from then on and the run's status is kHttpThreadDead).
bool tWinInetHttp::HandOver(http::tJob job) {
  http::tShared* s = shared_.get();
  if (!thread_.joinable() && !StartThread()) {
    std::lock_guard guard(s->lock);
    s->counters.state = kHttpDead;
    s->results = {};
    s->results.status = kHttpThreadDead;
    return false;
  }
  responseBody_.clear();
  {
    std::lock_guard guard(s->lock);
    s->job = std::move(job);
    s->busy = true;
    s->cancel = false;
    s->counters = {};
    s->counters.state = kHttpConnecting;
    s->pieces = 0;
    s->progress = 0;
    s->results = {};
    s->pipe.clear();
  }
  s->toThread.notify_all();
  return true;
}

// The wait loop: moves the answer on, and every kPass keeps the front end alive, watches
// the progress and stops the transfer when there is a reason to; ends when the thread is
// done or was given up.
void tWinInetHttp::WaitForThread(tWait& wait) {
  try {
    for (;;) {
      if (TakeAnswer(wait)) break;
      const auto now = tClock::now();
      if (now < wait.nextPass) continue;
      wait.nextPass = std::max(wait.nextPass + kPass, now);
      WatchPass(wait);
      if (CancelIfStopping(wait)) break;
    }
  } catch (...) {
    StopAfterFailure(wait.s);
    throw;
  }
  if (!wait.abandoned) Deliver(wait);
}

// Waits until the next pass is due, the thread is done or answer bytes wait, and moves
// the bytes on; true when the thread is done.
bool tWinInetHttp::TakeAnswer(tWait& wait) {
  http::tShared* s = wait.s;
  bool done = false;
  {
    std::unique_lock guard(s->lock);
    s->toCaller.wait_until(guard, wait.nextPass,
                           [&] { return !s->busy || s->pipe.size() >= http::kPipeLimit / 2; });
    wait.chunk.clear();
    wait.chunk.swap(s->pipe);
    done = !s->busy;
  }
  if (!wait.chunk.empty()) s->toThread.notify_all();  // room in the pipe again
  Deliver(wait);
  return done;
}

// Hands the waiting answer bytes to the output stream or the response body; notes a
// stream that refuses them or an answer longer than MaxResponseBytes.
void tWinInetHttp::Deliver(tWait& wait) {
  const std::string& chunk = wait.chunk;
  if (chunk.empty() || wait.stop.outputFailed || wait.stop.tooLarge) return;
  if (OutputStream) {
    OutputStream->write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    if (!*OutputStream) wait.stop.outputFailed = true;
  } else if (MaxResponseBytes > 0 &&
             static_cast<std::int64_t>(responseBody_.size() + chunk.size()) > MaxResponseBytes) {
    wait.stop.tooLarge = true;
  } else {
    responseBody_.append(chunk);
  }
  wait.chunk.clear();
}

// One pass of the watchdog: the progress handler (or the host's message pump), the
// progress estimate, and the time-out when nothing moved for TimeOut milliseconds.
void tWinInetHttp::WatchPass(tWait& wait) {
  if (ProgressHandler) {
    if (!wait.stop.aborted) wait.stop.aborted = !ProgressHandler(*this);
  } else if (Host) {
    Host->ProcessMessages();
  }
  const auto now = tClock::now();
  tHttpCounters counters;
  {
    std::lock_guard guard(wait.s->lock);
    counters = wait.s->counters;
    wait.s->progress = wait.estimate.Update(counters, wait.MsSince(now));
  }
  if (IsActivity(counters, wait.seen)) wait.lastActivity = now;
  wait.seen = counters;
  if (now - wait.lastActivity > std::chrono::milliseconds(TimeOut)) wait.stop.timedOut = true;
}

// Cancels the transfer when there is a reason to stop, and gives up on a thread that has
// not come back kCancelPasses passes later; true when it was given up.
bool tWinInetHttp::CancelIfStopping(tWait& wait) {
  if (StatusOfStop(wait.stop) == 0) return false;
  if (wait.cancelPasses == 0) wait.s->Cancel();
  if (++wait.cancelPasses <= kCancelPasses) return false;
  Abandon();
  wait.abandoned = true;
  return true;
}

// The progress handler or the host failed: stops the transfer before the failure is
// passed on, and gives up on a thread that does not come back within kEndWait.
void tWinInetHttp::StopAfterFailure(http::tShared* s) {
  s->Cancel();
  std::unique_lock guard(s->lock);
  const bool back = s->toCaller.wait_for(guard, kEndWait, [&] { return !s->busy; });
  guard.unlock();
  if (!back) Abandon();
}

// Ends the run: progress 1 and the handler's final call, then the status (the reason the
// caller stopped the transfer, else the thread's).
std::int32_t tWinInetHttp::Conclude(const tWait& wait) {
  http::tShared* s = shared_.get();  // a dead block when the thread was given up
  {
    std::lock_guard guard(s->lock);
    s->progress = 1.0;
  }
  if (ProgressHandler) ProgressHandler(*this);
  std::lock_guard guard(s->lock);
  if (const std::int32_t stopped = StatusOfStop(wait.stop); stopped != 0)
    s->results.status = stopped;
  return s->results.status;
}

// ---- results ----

std::int32_t tWinInetHttp::Status() const {
  std::lock_guard guard(shared_->lock);
  return shared_->results.status;
}

std::string tWinInetHttp::StatusText() const {
  std::lock_guard guard(shared_->lock);
  return shared_->results.statusText;
}

std::vector<std::string> tWinInetHttp::ResponseHeaders() const {
  std::lock_guard guard(shared_->lock);
  return shared_->results.headers;
}

tDateTime tWinInetHttp::LastModified() const {
  std::lock_guard guard(shared_->lock);
  return shared_->results.lastModified;
}

std::string tWinInetHttp::RedirectUrl() const {
  std::lock_guard guard(shared_->lock);
  return shared_->results.redirectUrl;
}

std::string tWinInetHttp::ErrorDetail() const {
  std::lock_guard guard(shared_->lock);
  return shared_->results.errorDetail;
}

double tWinInetHttp::TransferRate() const {
  std::lock_guard guard(shared_->lock);
  return shared_->results.rate;
}

std::uint8_t tWinInetHttp::State() const {
  std::lock_guard guard(shared_->lock);
  return shared_->counters.state;
}

double tWinInetHttp::GetProgress() const {
  std::lock_guard guard(shared_->lock);
  return shared_->progress;
}

std::int64_t tWinInetHttp::BytesSent() const {
  std::lock_guard guard(shared_->lock);
  return shared_->counters.bytesSent;
}

std::int64_t tWinInetHttp::BytesToSend() const {
  std::lock_guard guard(shared_->lock);
  return shared_->counters.bytesToSend;
}

std::int64_t tWinInetHttp::BytesReceived() const {
  std::lock_guard guard(shared_->lock);
  return shared_->counters.bytesReceived;
}

std::int64_t tWinInetHttp::ContentLength() const {
  std::lock_guard guard(shared_->lock);
  return shared_->counters.contentLength;
}

std::int32_t tWinInetHttp::PiecesSent() const {
  std::lock_guard guard(shared_->lock);
  return shared_->pieces;
}

std::string tWinInetHttp::GetErrorText(std::int32_t status) const {
  if (status < 1000 && status != kHttpThreadDead) return StatusText();
  return HttpErrorText(status);
}

}  // namespace qb
