/*
 * Implements the log classes and the process-wide log. Log builds the line text first and then
 * runs Open, WriteHeader, WriteLine and Close through the virtual methods. LogF_TFileLog keeps its
 * FILE open between lines: Close only flushes, and CloseFile really closes it for rotation and
 * destruction. The process-wide log sits in a function-static struct whose mutex is held across
 * every Log call, installation and rotation, so lines from several threads never interleave.
 */
#include "shell/core/log.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <system_error>

#include "platform/date_time.h"
#include "platform/file_system.h"
#include "platform/text.h"
#include "shell/core/paths.h"

namespace qb {
namespace {

// Wraps an errno value with the generic category. The message names the log file.
std::system_error FileError(int error, const std::string& path) {
  return std::system_error(error, std::generic_category(), "Logdatei " + path);
}

// The process-wide log and the lock that guards it and serialises its lines.
struct tGlobalLog {
  std::mutex mutex;
  std::unique_ptr<Log_TLogObject> log;
};

tGlobalLog& GlobalLog() {
  // A function-local static is constructed on first call, and that construction is thread-safe in
  // C++11 and later.
  static tGlobalLog global;
  return global;
}

[[noreturn]] void ThrowNoLog() {
  throw std::runtime_error("Zugriff auf Log-Objekt, aber kein Objekt angelegt.");
}

}  // namespace

// ---- Log_TLogObject ----

Log_TLogObject::Log_TLogObject(bool announce) : startTime_(SteadyNowMs()), announce_(announce) {}

std::int64_t Log_TLogObject::SteadyNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void Log_TLogObject::WriteHeader() {
  char buffer[96];
  if (lineNumbers_) {
    // Counts on past the largest number instead of overflowing.
    lineCount_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(lineCount_) + 1u);
    std::snprintf(buffer, sizeof buffer, "%5d:", static_cast<int>(lineCount_));
    WriteRaw(buffer);
  }
  switch (timeStamp_) {
    case tLogTimeStamp::None:
      break;
    case tLogTimeStamp::Elapsed: {
      const std::int64_t elapsed = SteadyNowMs() - startTime_;
      // Worked example: elapsed 125042 ms gives 125042/60000 = 2, 125 % 60 = 5 and 42 ms, printed
      // as " 2.05,042:".
      std::snprintf(buffer, sizeof buffer, "%2d.%.2d,%.3d:", static_cast<int>(elapsed / 60000),
                    static_cast<int>(elapsed / 1000 % 60), static_cast<int>(elapsed % 1000));
      WriteRaw(buffer);
      break;
    }
    case tLogTimeStamp::TimeOfDay:
      WriteRaw(FormatLongTime(NowDateTime()) + ":");
      break;
    case tLogTimeStamp::DateAndTime:
      WriteRaw(FormatDateTime(NowDateTime()) + ":");
      break;
  }
  if (memoryStatus_) {
    const struct mallinfo2 info = mallinfo2();
    // Uses glibc's mallinfo2. Space is the heap arena plus mmapped blocks, allocated is the in-use
    // bytes plus mmapped blocks, and free is the free heap bytes.
    std::snprintf(buffer, sizeof buffer, "SP%zu.AL%zu.FR%zu:", info.arena + info.hblkhd,
                  info.uordblks + info.hblkhd, info.fordblks);
    WriteRaw(buffer);
  }
  if (!prefix_.empty()) WriteRaw(prefix_ + ":");
}

void Log_TLogObject::WriteLine(std::string_view text) {
  std::string line(text);
  // CRLF is the line end on every platform.
  line += "\r\n";
  WriteRaw(line);
}

void Log_TLogObject::Log(std::string_view text) {
  // The text is escaped and cut before Open, so the destination is not opened for a line that
  // cannot be built.
  const std::string line = LogLineText(text);
  Open();
  try {
    WriteHeader();
    WriteLine(line);
  } catch (...) {
    // Errors from Close are swallowed here so that the original exception is the one rethrown.
    try {
      Close();
    } catch (...) {
      // The first error is the one to report.
    }
    throw;
  }
  Close();
}

// ---- LogF_TFileLog ----

LogF_TFileLog::LogF_TFileLog(std::string fileName, std::int32_t maxSize, bool announce,
                             bool truncate)
    : Log_TLogObject(announce), fileName_(std::move(fileName)), maxSize_(maxSize) {
  // Rotation comes before the existence check, so a file just renamed away is recreated empty
  // below.
  RotateIfLarge();
  if (truncate || !PathExists(fileName_)) {
    // Opens only to create or empty the file and closes it at once. Lines are later appended
    // through Open.
    const int fd = ::open(fileName_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw FileError(errno, fileName_);
    ::close(fd);
  }
  if (announce_) Log(kLogCreatedLine);
}

LogF_TFileLog::~LogF_TFileLog() {
  try {
    if (announce_) Log(kLogDestroyedLine);
    // Comes after the "destroyed" line because Log's Close only flushes and leaves the file open.
    CloseFile();
  } catch (...) {
    // Nothing left to report to.
  }
}

void LogF_TFileLog::Open() {
  if (open_) return;
  // O_APPEND makes every write go to the current end, even when another writer has appended
  // meanwhile.
  const int fd = ::open(fileName_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) throw FileError(errno, fileName_);
  // When fdopen fails, no FILE owns the descriptor, so it is closed by hand.
  std::FILE* file = ::fdopen(fd, "ab");
  if (!file) {
    const int error = errno;
    ::close(fd);
    throw FileError(error, fileName_);
  }
  file_.reset(file);
  open_ = true;
}

void LogF_TFileLog::Close() {
  if (!open_) return;
  // The flush is where buffered bytes reach the file. On failure, CloseFile drops the FILE so that
  // the next Open starts from a fresh handle.
  if (std::fflush(file_.get()) != 0) {
    const int error = errno;
    CloseFile();  // the next line tries afresh
    throw FileError(error, fileName_);
  }
}

void LogF_TFileLog::CloseFile() {
  if (!open_) return;
  // open_ is cleared before fclose, and release() hands the FILE over. A failing fclose therefore
  // leaves no handle marked open, and the deleter cannot close it a second time.
  open_ = false;
  // fclose stores what is still buffered: its failure is a failed write.
  if (std::fclose(file_.release()) != 0) throw FileError(errno, fileName_);
}

void LogF_TFileLog::WriteRaw(std::string_view text) {
  if (!file_) throw ELogError("Logdatei " + fileName_ + " ist nicht geöffnet");
  if (text.empty()) return;
  // A short write raises with the errno set by fwrite.
  if (std::fwrite(text.data(), 1, text.size(), file_.get()) != text.size())
    throw FileError(errno, fileName_);
}

void LogF_TFileLog::RotateIfLarge() {
  if (maxSize_ <= 0) return;
  const auto info = GetFileInfo(fileName_);
  // Nothing happens for a missing file, a non-regular file, or one within the limit. With a
  // maximum of 1500000, a file of 1500001 bytes is rotated.
  if (!info || !info->regular || info->size <= maxSize_) return;
  CloseFile();  // lines are written whole between Open and Close; none is under way here
  const std::string backup = fileName_ + ".bak";
  DeleteFileAt(backup);  // a missing backup is fine; a stubborn one fails the rename
  if (std::rename(fileName_.c_str(), backup.c_str()) != 0) throw FileError(errno, backup);
}

// ---- lines ----

std::string LogLineText(std::string_view text) {
  // The common case: after escaping the text fits and is returned whole.
  std::string line = EscapeControlCharacters(text);
  if (line.size() <= kMaxLogLineBytes) return line;
  constexpr std::string_view kMark = "...";
  // The text itself is cut, a character or an escaped byte at a time, so that neither is
  // split.
  const std::size_t room = kMaxLogLineBytes - kMark.size();
  std::size_t width = 0;
  std::size_t taken = 0;
  while (taken < text.size()) {
    // Measures one UTF-8 character: the lead byte plus up to three following continuation bytes
    // (10xxxxxx).
    std::size_t length = 1;
    while (taken + length < text.size() && length < 4 &&
           (static_cast<unsigned char>(text[taken + length]) & 0xC0) == 0x80)
      ++length;
    // A control byte is counted as the four characters of its "\xNN" escape; any other character
    // counts its own bytes.
    const std::size_t escaped = IsControlByte(text[taken]) ? 4 : length;
    // room is 4096 - 3 = 4093, so the escaped prefix plus "..." stays within kMaxLogLineBytes.
    if (width + escaped > room) break;
    width += escaped;
    taken += length;
  }
  // Only the accepted prefix is escaped, so its width matches what the loop counted.
  return EscapeControlCharacters(text.substr(0, taken)) + std::string(kMark);
}

std::string LogExcerpt(std::string_view answer) {
  // For example, a 1000-byte answer becomes at most 300 bytes at a character boundary followed by
  // "... (1000 Bytes)".
  if (answer.size() <= kMaxLoggedAnswerBytes) return std::string(answer);
  return std::string(CutAtCharacter(answer, kMaxLoggedAnswerBytes)) + "... (" +
         std::to_string(answer.size()) + " Bytes)";
}

// ---- the process-wide log ----

void InstallLog(std::unique_ptr<Log_TLogObject> log) {
  tGlobalLog& global = GlobalLog();
  // The lock keeps any Log call from running on the log while it is being replaced.
  std::lock_guard lock(global.mutex);
  global.log.swap(log);
  log.reset();  // the previous one, while no line can be under way
}

Log_TLogObject& CurrentLog() {
  tGlobalLog& global = GlobalLog();
  std::lock_guard lock(global.mutex);
  if (!global.log) ThrowNoLog();
  return *global.log;
}

void InstallProgramLog(const std::string& dataDirectory) {
  // The two false arguments mean not announcing and not emptied: an existing protocol is appended
  // to.
  auto log = std::make_unique<LogF_TFileLog>(JoinPath(dataDirectory, "logfile.txt"),
                                             kProgramLogMaxSize, false, false);
  log->SetTimeStamp(tLogTimeStamp::DateAndTime);
  InstallLog(std::move(log));
}

void Log(std::string_view text) {
  tGlobalLog& global = GlobalLog();
  std::lock_guard lock(global.mutex);
  if (!global.log) ThrowNoLog();
  // The lock is held for the whole line, from Open to Close, which serialises lines from several
  // threads.
  global.log->Log(text);
}

bool TryLog(std::string_view text) noexcept {
  try {
    // Any error, including the one for a missing log, becomes false.
    Log(text);
    return true;
  } catch (...) {
    return false;
  }
}

bool RotateLogIfLarge() noexcept {
  try {
    tGlobalLog& global = GlobalLog();
    std::lock_guard lock(global.mutex);
    if (!global.log) return false;
    // Runs under the same lock as Log, so no line is half written when the file is renamed.
    global.log->RotateIfLarge();
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace qb
