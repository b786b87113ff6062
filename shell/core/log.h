#pragma once
// The program's protocol: one plain-text file "logfile.txt" in the data directory, to which
// every part of the program adds one line per event. A line begins with a prefix made of
// optional parts, each ending in ":" (line number, time stamp, memory status, a fixed
// prefix), e.g. "12.12.26 15:39:29:message\r\n".
//
// The file is opened and closed for every line, so it is complete even when the program
// ends abruptly, and it is kept small: when it has grown beyond its maximum size at start,
// or when a backup run starts (RotateLogIfLarge), it is renamed to "logfile.txt.bak" and a
// new one begins, so a program that runs for months keeps at most about twice the maximum.
//
// A line cannot be forged and cannot grow without bound: the message of a line has its
// control characters written as "\x0A", "\x1B", ... (platform/text.h,
// EscapeControlCharacters), so a file name with a line feed cannot begin a line of its
// own, and it is cut after kMaxLogLineBytes bytes. What a server answered is logged as an
// excerpt (LogExcerpt).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qb {

// What a line's time stamp shows.
enum class tLogTimeStamp : int {
  None = 0,
  Elapsed = 1,      // minutes.seconds,milliseconds since the log object was made
  TimeOfDay = 2,    // "hh:mm:ss"
  DateAndTime = 3,  // "DD.MM.YY hh:mm:ss"
};

// A log that cannot be written or that does not exist.
class ELogError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The lines of the announcing log objects.
inline constexpr std::string_view kLogCreatedLine = "log object created, rtvk logfile V1.0";
inline constexpr std::string_view kLogDestroyedLine = "log object destroyed";

// A destination of log lines. It builds the lines; where they go is up to the derived
// class, which overrides Open, Close and WriteRaw.
//
// The base cannot write the "created" and "destroyed" lines of an announcing log itself:
// while the base is being constructed or destroyed the derived WriteRaw is not reachable.
// A derived class that writes somewhere writes them from its own constructor and destructor
// (see Announced()).
class Log_TLogObject {
 public:
  virtual ~Log_TLogObject() = default;
  Log_TLogObject(const Log_TLogObject&) = delete;
  Log_TLogObject& operator=(const Log_TLogObject&) = delete;

  // Writes the prefix of a line: each part by its own WriteRaw, in the order line number,
  // time stamp, memory status, fixed prefix. Counts the line when line numbers are on.
  virtual void WriteHeader();
  virtual void Open() {}
  virtual void Close() {}
  virtual void WriteRaw(std::string_view text) { (void)text; }
  // Writes the text and the line end "\r\n".
  virtual void WriteLine(std::string_view text);

  // Adds one line: Open, WriteHeader, WriteLine with LogLineText(text), Close. Errors of
  // the destination reach the caller (the destination is closed first).
  void Log(std::string_view text);
  // When the destination has grown beyond its maximum size it starts anew (the base has
  // none). Errors reach the caller.
  virtual void RotateIfLarge() {}

  bool LineNumbers() const { return lineNumbers_; }
  void SetLineNumbers(bool on) { lineNumbers_ = on; }
  tLogTimeStamp TimeStamp() const { return timeStamp_; }
  void SetTimeStamp(tLogTimeStamp mode) { timeStamp_ = mode; }
  bool MemoryStatus() const { return memoryStatus_; }
  void SetMemoryStatus(bool on) { memoryStatus_ = on; }
  const std::string& Prefix() const { return prefix_; }
  void SetPrefix(std::string prefix) { prefix_ = std::move(prefix); }
  std::int32_t LineCount() const { return lineCount_; }
  bool Announced() const { return announce_; }

 protected:
  explicit Log_TLogObject(bool announce);

  // Milliseconds of the steady clock.
  static std::int64_t SteadyNowMs();

  std::int64_t startTime_;  // SteadyNowMs() at creation
  std::int32_t lineCount_ = 0;
  bool lineNumbers_ = false;
  tLogTimeStamp timeStamp_ = tLogTimeStamp::DateAndTime;
  bool memoryStatus_ = false;
  std::string prefix_;
  bool announce_;
};

// A log written to a file, appended to line by line.
class LogF_TFileLog : public Log_TLogObject {
 public:
  // First RotateIfLarge. A missing file is created empty (mode 0600), an existing one is
  // emptied when `truncate` is set. Raises std::system_error when this fails.
  LogF_TFileLog(std::string fileName, std::int32_t maxSize, bool announce, bool truncate);
  // Closes the file and, for an announcing log, adds the "destroyed" line. Errors are
  // dropped here: a destructor cannot pass them on.
  ~LogF_TFileLog() override;

  // Opens the file for appending unless it is open already.
  void Open() override;
  // Ends a line: what was written goes to the file at once, so the file is complete after
  // every line and other programs can read it; the file itself stays open for the next
  // line (opening it for every line costs more than the line). Raises std::system_error
  // when the line could not be stored.
  void Close() override;
  // Closes the file when it is open (rotation, the end of the log).
  void CloseFile();
  // Writes to the open file (raises ELogError when it is not open).
  void WriteRaw(std::string_view text) override;
  // When maxSize > 0 and the file is larger than maxSize, it is renamed to fileName +
  // ".bak" (replacing an older one); the next line begins a new file. Raises
  // std::system_error when the rename fails.
  void RotateIfLarge() override;

  const std::string& FileName() const { return fileName_; }
  std::int32_t MaxSize() const { return maxSize_; }
  bool IsOpen() const { return open_; }

 private:
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  std::string fileName_;
  bool open_ = false;
  std::unique_ptr<std::FILE, FileCloser> file_;
  std::int32_t maxSize_;
};

// The process-wide log. Installing a new one frees the previous one (nullptr removes it).
void InstallLog(std::unique_ptr<Log_TLogObject> log);

// The installed log; raises std::runtime_error "Zugriff auf Log-Objekt, aber kein Objekt
// angelegt." when there is none. The reference is valid until the next InstallLog.
Log_TLogObject& CurrentLog();

inline constexpr std::int32_t kProgramLogMaxSize = 1500000;

// Installs the program's log: dataDirectory + "/logfile.txt", at most kProgramLogMaxSize bytes
// (checked now, and again at the start of every backup run), not announcing, not emptied,
// date and time.
void InstallProgramLog(const std::string& dataDirectory);

// Adds a line to the process-wide log; calls from several threads are serialised. Raises
// the error of CurrentLog() when no log is installed.
void Log(std::string_view text);
// Log for writers whose work must go on without a log: without one, or with one that
// cannot be written, the line is dropped. False then.
bool TryLog(std::string_view text) noexcept;
// Starts the process-wide log anew when it has grown beyond its maximum size (see
// LogF_TFileLog::RotateIfLarge). Never raises: false when there is no log or the rotation
// failed (the log then simply grows on).
bool RotateLogIfLarge() noexcept;

// The longest message of a line, in bytes after escaping; a longer one is cut (at a
// character boundary) and ends in "...".
inline constexpr std::size_t kMaxLogLineBytes = 4096;
// The longest part of a server's answer that goes into the log.
inline constexpr std::size_t kMaxLoggedAnswerBytes = 300;

// The message as a line holds it: control characters escaped, cut to kMaxLogLineBytes.
std::string LogLineText(std::string_view text);
// A server's answer for the log: at most kMaxLoggedAnswerBytes bytes of it (at a character
// boundary), followed by "..." and the whole length when there was more.
std::string LogExcerpt(std::string_view answer);

}  // namespace qb
