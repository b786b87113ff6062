#include "storage/http_transfer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/online_probe.h"
#include "platform/text.h"
#include "storage/http_errors.h"
#include "storage/http_request.h"

namespace qb::http {
namespace {

using tClock = std::chrono::steady_clock;

struct tEasyFree {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct tListFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct tFileClose {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// What the callbacks of one transfer work with.
struct tTransfer {
  tShared& s;
  const tJob& job;
  std::unique_ptr<std::FILE, tFileClose> file;
  std::int64_t bodySize = 0;
  std::int64_t offset = 0;  // of the next body byte to hand over
  bool piecewise = false;
  bool localError = false;
  bool interim = false;  // within the header block of a 1xx answer
  tClock::time_point rateStart = tClock::now();
  std::int64_t rateBytes = 0;
};

// Under the lock.
void CountRate(tTransfer& t, std::int64_t bytes) {
  t.rateBytes += bytes;
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(tClock::now() - t.rateStart).count();
  if (ms > 0) t.s.results.rate = static_cast<double>(t.rateBytes) * 1000.0 / ms;
}

// A Content-Length value; 0 when it is not a plain decimal number of sane size.
std::int64_t ParseLength(std::string_view text) {
  text = TrimSpacesAndTabs(text);
  if (text.empty() || text.size() > 18) return 0;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  return value;
}

// ---- the callbacks ----

int OnPrereq(void* data, char*, char*, int, int) {
  auto& t = *static_cast<tTransfer*>(data);
  if (t.s.cancel) return CURL_PREREQFUNC_ABORT;
  std::lock_guard guard(t.s.lock);
  t.s.counters.state = kHttpSending;
  return CURL_PREREQFUNC_OK;
}

size_t OnReadBody(char* buffer, size_t size, size_t count, void* data) {
  auto& t = *static_cast<tTransfer*>(data);
  if (t.s.cancel) return CURL_READFUNC_ABORT;
  std::int64_t piece =
      std::min<std::int64_t>(t.bodySize - t.offset, static_cast<std::int64_t>(size * count));
  if (t.piecewise) piece = std::min(piece, kHttpPieceSize);
  if (piece <= 0) return 0;
  if (t.file) {
    if (std::fread(buffer, 1, static_cast<size_t>(piece), t.file.get()) !=
        static_cast<size_t>(piece)) {
      t.localError = true;  // the file shrank or cannot be read
      return CURL_READFUNC_ABORT;
    }
  } else {
    std::memcpy(buffer, t.job.body->data() + t.offset, static_cast<size_t>(piece));
  }
  t.offset += piece;
  std::lock_guard guard(t.s.lock);
  t.s.counters.bytesSent += piece;
  ++t.s.pieces;
  CountRate(t, piece);
  return static_cast<size_t>(piece);
}

// The body is sent again from the start (after an authentication challenge or a
// redirection).
int OnSeekBody(void* data, curl_off_t offset, int origin) {
  auto& t = *static_cast<tTransfer*>(data);
  if (origin != SEEK_SET || offset < 0 || offset > t.bodySize) return CURL_SEEKFUNC_FAIL;
  if (t.file && fseeko(t.file.get(), static_cast<off_t>(offset), SEEK_SET) != 0)
    return CURL_SEEKFUNC_FAIL;
  const bool repeat = offset == 0 && t.offset > 0;
  t.offset = offset;
  if (repeat) {
    // The estimate counts a repeat as five more rounds of the body, so it never runs back.
    std::lock_guard guard(t.s.lock);
    const std::int64_t round = t.bodySize + t.job.headerBlockLength + 256;
    t.s.counters.bytesToSend = round * 6;
    t.s.counters.bytesSent += round * 5;
  }
  return CURL_SEEKFUNC_OK;
}

size_t TakeHeaderLine(char* buffer, size_t size, size_t count, void* data) {
  auto& t = *static_cast<tTransfer*>(data);
  const size_t length = size * count;
  if (t.s.cancel) return 0;
  std::string_view line(buffer, length);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
    line.remove_suffix(1);

  std::lock_guard guard(t.s.lock);
  if (line.substr(0, 5) == "HTTP/") {
    // "HTTP/1.1 200 OK": the code after the first blank, the text after the second.
    const auto codeStart = line.find(' ');
    const std::string_view rest =
        codeStart == std::string_view::npos ? std::string_view() : line.substr(codeStart + 1);
    const bool informational = !rest.empty() && rest.front() == '1';
    t.interim = informational;
    if (informational) return length;
    const auto textStart = rest.find(' ');
    t.s.results.headers.clear();
    t.s.results.headers.emplace_back(line);
    t.s.results.statusText = textStart == std::string_view::npos
                                 ? std::string()
                                 : std::string(TrimSpacesAndTabs(rest.substr(textStart)));
    t.s.counters.contentLength = 0;
    t.s.counters.state = kHttpReceiving;
    return length;
  }
  if (line.empty() || t.interim) return length;
  t.s.results.headers.emplace_back(line);
  const auto colon = line.find(':');
  if (colon != std::string_view::npos &&
      EqualsNoCase(TrimSpacesAndTabs(line.substr(0, colon)), "Content-Length"))
    t.s.counters.contentLength = ParseLength(line.substr(colon + 1));
  return length;
}

size_t TakeAnswerData(char* buffer, size_t size, size_t count, void* data) {
  auto& t = *static_cast<tTransfer*>(data);
  const size_t length = size * count;
  std::unique_lock guard(t.s.lock);
  if (t.s.pipe.size() >= kPipeLimit) {
    t.s.toCaller.notify_all();
    t.s.toThread.wait(guard,
                      [&] { return t.s.pipe.size() < kPipeLimit || t.s.cancel || t.s.abandoned; });
  }
  if (t.s.cancel || t.s.abandoned) return 0;
  t.s.pipe.append(buffer, length);
  t.s.counters.bytesReceived += static_cast<std::int64_t>(length);
  CountRate(t, static_cast<std::int64_t>(length));
  if (t.s.pipe.size() >= kPipeLimit / 2) t.s.toCaller.notify_all();
  return length;
}

// Nothing may leave a callback through the transfer library: a failure ends the transfer.
size_t OnHeader(char* buffer, size_t size, size_t count, void* data) noexcept {
  try {
    return TakeHeaderLine(buffer, size, count, data);
  } catch (...) {
    return 0;
  }
}

size_t OnAnswerData(char* buffer, size_t size, size_t count, void* data) noexcept {
  try {
    return TakeAnswerData(buffer, size, count, data);
  } catch (...) {
    return 0;
  }
}

int OnProgress(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<tTransfer*>(data)->s.cancel ? 1 : 0;
}

// ---- one request ----

void Finish(tShared& s, std::int32_t status, std::string detail) {
  std::lock_guard guard(s.lock);
  s.results.status = status;
  s.results.errorDetail = std::move(detail);
}

// Opens the body file; false when it cannot be streamed.
bool OpenBodyFile(tTransfer& t) {
  t.file.reset(std::fopen(t.job.bodyFile.c_str(), "rb"));
  struct stat facts {};
  if (!t.file || fstat(fileno(t.file.get()), &facts) != 0 || !S_ISREG(facts.st_mode)) return false;
  t.bodySize = facts.st_size;
  return true;
}

void Configure(CURL* easy, tTransfer& t, curl_slist* headers, char* errorBuffer) {
  const tJob& job = t.job;
  curl_easy_setopt(easy, CURLOPT_URL, job.url.c_str());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_USERAGENT, job.agent.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  // Only the watchdog of the caller limits waiting.
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, 0x7FFFFFFL);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, job.followRedirects ? 1L : 0L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 20L);
  // Certificates are always verified: against the system's store, and a file of the
  // user's for a server with a certificate of its own.
  if (!job.caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, job.caFile.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);

  if (job.noBody) {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else if (job.upload) {
    curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(t.bodySize));
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, OnReadBody);
    curl_easy_setopt(easy, CURLOPT_READDATA, &t);
    curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, OnSeekBody);
    curl_easy_setopt(easy, CURLOPT_SEEKDATA, &t);
    if (job.method != "PUT") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, job.method.c_str());
  } else if (job.method != "GET") {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, job.method.c_str());
  }

  curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, OnPrereq);
  curl_easy_setopt(easy, CURLOPT_PREREQDATA, &t);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnAnswerData);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &t);

  if (!job.userName.empty()) {
    // Credentials only in answer to the server's challenge.
    curl_easy_setopt(easy, CURLOPT_USERNAME, job.userName.c_str());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, job.password.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPAUTH, CURLAUTH_BASIC | CURLAUTH_DIGEST);
  }
  if (!job.proxyFromEnvironment) curl_easy_setopt(easy, CURLOPT_PROXY, job.proxy.c_str());
  if (!job.proxyUserName.empty())
    curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, job.proxyUserName.c_str());
  if (!job.proxyPassword.empty())
    curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, job.proxyPassword.c_str());
  if (job.wantLastModified) curl_easy_setopt(easy, CURLOPT_FILETIME, 1L);
}

// Runs the transfer in the block's connection cache until it ends or is cancelled.
CURLcode Transfer(tShared& s, CURL* easy) {
  if (curl_multi_add_handle(s.multi, easy) != CURLM_OK) return CURLE_FAILED_INIT;
  CURLcode result = CURLE_FAILED_INIT;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(s.multi, &running) != CURLM_OK) break;
    bool done = false;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(s.multi, &queued)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
        result = message->data.result;
        done = true;
      }
    }
    if (done || running == 0) break;
    if (s.cancel) {
      result = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    curl_multi_poll(s.multi, nullptr, 0, 1000, nullptr);
  }
  // Leaving mid-transfer closes the connection; a finished one stays in the cache.
  curl_multi_remove_handle(s.multi, easy);
  return result;
}

// Sizes the body of the transfer (opening the body file) and counts the bytes to send;
// false, with the run's status set, when the body file cannot be streamed.
bool PrepareBody(tTransfer& t) {
  const tJob& job = t.job;
  if (!job.bodyFile.empty()) {
    if (!OpenBodyFile(t)) {
      Finish(t.s, kHttpLocalFileError, "Anfragedaten nicht lesbar: " + job.bodyFile);
      return false;
    }
  } else {
    t.bodySize = job.body ? static_cast<std::int64_t>(job.body->size()) : 0;
  }
  if (!job.upload) t.bodySize = 0;
  t.piecewise = job.piecewise && t.bodySize >= kHttpPieceSize;
  std::lock_guard guard(t.s.lock);
  const std::int64_t round = t.bodySize + job.headerBlockLength + 256;
  t.s.counters.bytesToSend =
      t.piecewise ? static_cast<std::int64_t>(std::llround(round * 1.2)) : round;
  return true;
}

// The header list of the transfer: the job's lines, the Accept line, and no waiting for
// "100 Continue"; null when the list cannot be made.
std::unique_ptr<curl_slist, tListFree> HeaderList(const tJob& job) {
  std::unique_ptr<curl_slist, tListFree> headers;
  auto append = [&headers](const std::string& line) {
    curl_slist* longer = curl_slist_append(headers.get(), line.c_str());
    if (!longer) return false;
    headers.release();
    headers.reset(longer);
    return true;
  };
  bool listed = true;
  for (const std::string& line : job.headers)
    listed = listed && append(line);
  // No Accept header unless types are offered, and no waiting for "100 Continue".
  listed = listed && append(job.acceptHeader.empty() ? "Accept:" : job.acceptHeader);
  listed = listed && append("Expect:");
  if (!listed) headers.reset();
  return headers;
}

// The HTTP status of the last answer of the transfer (0 when there was none).
long ResponseCode(CURL* easy) {
  long code = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
  return code;
}

// The error number of a transfer that failed on the way.
std::int32_t StatusOfFailure(CURL* easy, CURLcode result) {
  long osErrno = 0;
  curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osErrno);
  const bool online = !IsProbeAvailable() || IsConnected();
  const std::int32_t status = StatusOfTransferFailure(result, osErrno, online);
  const long code = ResponseCode(easy);
  // A redirection the request may not follow (to another scheme, or too many).
  if (code >= 300 && code < 400 &&
      (result == CURLE_UNSUPPORTED_PROTOCOL || result == CURLE_TOO_MANY_REDIRECTS))
    return kHttpRedirectFailed;
  return status;
}

// The status of a finished transfer: cancelled, the server's answer, a local failure, or
// the error number of the failure on the way.
std::int32_t StatusOfTransfer(CURL* easy, const tTransfer& t, CURLcode result) {
  if (t.s.cancel) return kHttpCancelled;
  if (result == CURLE_OK) return static_cast<std::int32_t>(ResponseCode(easy));
  if (t.localError) return kHttpLocalFileError;
  return StatusOfFailure(easy, result);
}

// Stores the outcome of the transfer in the block and clears the handle's pointers into
// the data of this transfer.
void StoreResults(tShared& s, CURL* easy, const tJob& job, std::int32_t status, CURLcode result,
                  const char* errorBuffer) {
  long redirects = 0;
  curl_easy_getinfo(easy, CURLINFO_REDIRECT_COUNT, &redirects);
  char* effectiveUrl = nullptr;
  curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effectiveUrl);
  curl_off_t fileTime = -1;
  if (job.wantLastModified) curl_easy_getinfo(easy, CURLINFO_FILETIME_T, &fileTime);

  std::lock_guard guard(s.lock);
  s.results.status = status;
  if (result != CURLE_OK)
    s.results.errorDetail = errorBuffer[0] ? errorBuffer : curl_easy_strerror(result);
  if (redirects > 0 && effectiveUrl) s.results.redirectUrl = effectiveUrl;
  s.results.lastModified =
      fileTime >= 0 ? DateTimeFromUnix(static_cast<std::time_t>(fileTime)) : tDateTime(0);
  // The handle keeps pointers into this call's data only until the next reset.
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
}

// One request on the thread: the body, the header list, the transfer and its results.
void Perform(tShared& s, CURL* easy, const tJob& job) {
  tTransfer t{.s = s, .job = job, .file = nullptr};
  if (!PrepareBody(t)) return;
  const std::unique_ptr<curl_slist, tListFree> headers = HeaderList(job);
  if (!headers) {
    Finish(s, kHttpInternalError, "Speicher");
    return;
  }
  char errorBuffer[CURL_ERROR_SIZE] = {};
  curl_easy_reset(easy);
  Configure(easy, t, headers.get(), errorBuffer);
  const CURLcode result = Transfer(s, easy);
  const std::int32_t status = StatusOfTransfer(easy, t, result);
  StoreResults(s, easy, job, status, result, errorBuffer);
}

}  // namespace

tShared::tShared(bool transfer) {
  if (transfer) multi = curl_multi_init();
}

tShared::~tShared() {
  if (multi) curl_multi_cleanup(multi);
}

void tShared::Cancel() {
  {
    std::lock_guard guard(lock);
    cancel = true;
  }
  toThread.notify_all();
  if (multi) curl_multi_wakeup(multi);
}

void RunRequestThread(std::shared_ptr<tShared> shared, std::promise<void> ended) {
  {
    std::shared_ptr<tShared> own = std::move(shared);
    tShared& s = *own;
    std::unique_ptr<CURL, tEasyFree> easy(curl_easy_init());
    std::unique_lock guard(s.lock);
    for (;;) {
      s.toThread.wait(guard, [&] { return s.busy || s.quit || s.abandoned; });
      if (s.quit || s.abandoned) break;
      if (!easy) {
        // Without a transfer handle the object cannot work: it is dead from now on.
        s.results.status = kHttpInternalError;
        s.counters.state = kHttpDead;
        s.busy = false;
        s.toCaller.notify_all();
        break;
      }
      const tJob job = std::move(s.job);
      guard.unlock();
      try {
        Perform(s, easy.get(), job);
      } catch (const std::exception& error) {
        Finish(s, kHttpInternalError, error.what());
      }
      guard.lock();
      s.counters.state = kHttpIdle;
      s.busy = false;
      s.toCaller.notify_all();
    }
    guard.unlock();
    easy.reset();
  }
  // The block and the transfer handle are gone: nothing of the object's is held any more.
  ended.set_value();
}

}  // namespace qb::http
