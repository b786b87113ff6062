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

std::int32_t tWinInetHttp::Run(const std::string& url) {
  http::tShared* s = shared_.get();
  {
    std::lock_guard guard(s->lock);
    if (s->counters.state == kHttpDead) {
      s->results.status = kHttpThreadDead;
      return kHttpThreadDead;
    }
    Check(!s->busy, kUnit);
  }

  url_ = url;
  tCrackedUrl cracked;
  if (const std::int32_t failure = CrackUrl(url, cracked); failure != 0) {
    std::lock_guard guard(s->lock);
    s->results = {};
    s->results.status = failure;
    return failure;
  }
  secure_ = cracked.secure;
  host_ = cracked.host;
  port_ = cracked.port;
  path_ = cracked.path;
  extra_ = cracked.extra;
  if (!cracked.userName.empty()) userName_ = cracked.userName;
  if (!cracked.password.empty()) password_ = cracked.password;

  // ---- the job for the thread ----
  const std::uint32_t flags = RequestFlags | (secure_ ? kFlagSecure : 0u);
  http::tJob job;
  job.url = cracked.requestUrl;
  job.method = Method.empty() ? "GET" : Method;
  Check(UsableMethod(job.method), kUnit);
  for (const std::string& line : RequestHeaders)
    if (UsableHeaderLine(line)) job.headers.push_back(line);
  if (!userName_.empty()) {
    if (flags & kFlagNoAuth) {
      // Added to this request only: the caller's header list stays as it was.
      const std::string line = "Authorization: Basic " + Base64(userName_ + ":" + password_);
      if (UsableHeaderLine(line)) job.headers.push_back(line);
    } else {
      job.userName = userName_;
      job.password = password_;
    }
  }
  for (const std::string& line : job.headers)
    job.headerBlockLength += static_cast<std::int64_t>(line.size()) + 2;
  if (!job.headers.empty()) job.headerBlockLength += 2;
  std::string accept;
  for (size_t i = 0; i < AcceptTypes.size() && i < kMaxAcceptTypes; ++i) {
    if (AcceptTypes[i].empty()) break;
    if (AcceptTypes[i].find_first_of("\r\n") != std::string::npos) continue;
    accept += (accept.empty() ? "" : ", ") + AcceptTypes[i];
  }
  if (!accept.empty()) job.acceptHeader = "Accept: " + accept;

  std::int64_t bodySize = 0;
  if (!RequestBodyFile.empty()) {
    job.bodyFile = RequestBodyFile;
    std::error_code ignored;
    const auto size = std::filesystem::file_size(RequestBodyFile, ignored);
    bodySize = ignored ? 0 : static_cast<std::int64_t>(size);
  } else {
    job.body = requestBody_;  // shared, not copied: the thread only reads it
    bodySize = static_cast<std::int64_t>(requestBody_->size());
  }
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

  if (!thread_.joinable() && !StartThread()) {
    std::lock_guard guard(s->lock);
    s->counters.state = kHttpDead;
    s->results = {};
    s->results.status = kHttpThreadDead;
    return kHttpThreadDead;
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

  // ---- the wait loop ----
  tHttpProgressEstimate estimate;
  const auto start = tClock::now();
  auto msSince = [start](tClock::time_point now) {
    return std::chrono::duration<double, std::milli>(now - start).count();
  };
  estimate.Start(bodySize, 0.0);
  tHttpCounters seen = {};
  seen.state = kHttpConnecting;
  auto lastActivity = start;
  bool aborted = false;
  bool timedOut = false;
  bool outputFailed = false;
  bool tooLarge = false;
  bool abandoned = false;
  int cancelPasses = 0;
  auto nextPass = start + kPass;
  std::string chunk;

  auto deliver = [&] {
    if (chunk.empty() || outputFailed || tooLarge) return;
    if (OutputStream) {
      OutputStream->write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
      if (!*OutputStream) outputFailed = true;
    } else if (MaxResponseBytes > 0 &&
               static_cast<std::int64_t>(responseBody_.size() + chunk.size()) > MaxResponseBytes) {
      tooLarge = true;
    } else {
      responseBody_.append(chunk);
    }
    chunk.clear();
  };

  try {
    for (;;) {
      bool done = false;
      {
        std::unique_lock guard(s->lock);
        s->toCaller.wait_until(guard, nextPass,
                               [&] { return !s->busy || s->pipe.size() >= http::kPipeLimit / 2; });
        chunk.clear();
        chunk.swap(s->pipe);
        done = !s->busy;
      }
      if (!chunk.empty()) s->toThread.notify_all();  // room in the pipe again
      deliver();
      if (done) break;
      auto now = tClock::now();
      if (now < nextPass) continue;
      nextPass = std::max(nextPass + kPass, now);

      if (ProgressHandler) {
        if (!aborted) aborted = !ProgressHandler(*this);
      } else if (Host) {
        Host->ProcessMessages();
      }
      now = tClock::now();
      tHttpCounters counters;
      {
        std::lock_guard guard(s->lock);
        counters = s->counters;
        s->progress = estimate.Update(counters, msSince(now));
      }
      // Activity: a new phase, or bytes moving in the phase that moves them.
      if (counters.state != seen.state ||
          (counters.state == kHttpSending && counters.bytesSent != seen.bytesSent) ||
          (counters.state == kHttpReceiving && counters.bytesReceived != seen.bytesReceived))
        lastActivity = now;
      seen = counters;
      if (now - lastActivity > std::chrono::milliseconds(TimeOut)) timedOut = true;

      if (aborted || timedOut || outputFailed || tooLarge) {
        if (cancelPasses == 0) s->Cancel();
        if (++cancelPasses > kCancelPasses) {
          Abandon();
          abandoned = true;
          break;
        }
      }
    }
  } catch (...) {
    // The progress handler or the host failed: stop the transfer before passing it on.
    s->Cancel();
    std::unique_lock guard(s->lock);
    const bool back = s->toCaller.wait_for(guard, kEndWait, [&] { return !s->busy; });
    guard.unlock();
    if (!back) Abandon();
    throw;
  }
  if (!abandoned) deliver();

  s = shared_.get();
  {
    std::lock_guard guard(s->lock);
    s->progress = 1.0;
  }
  if (ProgressHandler) ProgressHandler(*this);
  std::int32_t status = 0;
  {
    std::lock_guard guard(s->lock);
    if (aborted)
      s->results.status = kHttpCancelled;
    else if (timedOut)
      s->results.status = kHttpTimeout;
    else if (outputFailed)
      s->results.status = kHttpLocalFileError;
    else if (tooLarge)
      s->results.status = kHttpAnswerTooLarge;
    status = s->results.status;
  }
  return status;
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
