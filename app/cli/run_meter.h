#pragma once
// The figures of the progress line while files are stored, restored or checked: files done
// of all, bytes done of all, the rate and the time left. The meter is told the files of the
// work (path and size) and then every progress report with the path it concerns; a report
// about another file finishes the one before.

#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qb::cli {

class tRunMeter {
 public:
  using tClock = std::chrono::steady_clock;

  // Begins the work of these files (path and size), at `now`.
  void Begin(const std::vector<std::pair<std::string, std::int64_t>>& files,
             tClock::time_point now);
  // Begins a work whose figures the caller tells (Set) instead of reports about files.
  void BeginCounted(std::int32_t files, std::int64_t bytes, tClock::time_point now);
  void Set(std::int32_t filesDone, std::int64_t bytesDone);
  void End();
  bool Active() const { return active_; }
  // A report about `path` at `fraction` of its work (below 0: not told). A path the meter
  // does not know is ignored; another known path finishes the current file.
  void Report(const std::string& path, double fraction);

  std::int32_t FilesDone() const { return filesDone_; }
  std::int32_t FilesTotal() const { return filesTotal_; }
  std::int64_t BytesDone() const { return bytesDone_ + currentBytes_; }
  std::int64_t BytesTotal() const { return bytesTotal_; }
  // The part done: by bytes, or by files when there are no bytes to count.
  double Fraction() const;
  // "3/10 Dateien  1,20 MB/5,00 MB  2,10 MB/s  noch 0:03" (rate and time left once a second
  // has passed and bytes moved).
  std::string Text(tClock::time_point now) const;

 private:
  bool active_ = false;
  std::unordered_map<std::string, std::int64_t> sizes_;
  std::string current_;
  std::int32_t filesDone_ = 0;
  std::int32_t filesTotal_ = 0;
  std::int64_t bytesDone_ = 0;     // of the files finished
  std::int64_t currentBytes_ = 0;  // of the current file, never going back
  std::int64_t bytesTotal_ = 0;
  tClock::time_point start_{};
};

// A byte count with its unit for the progress line ("1,20 MB").
std::string ShortSize(std::int64_t bytes);
// A duration as "0:03", "12:45" or "1:02:03".
std::string ShortDuration(std::int64_t seconds);

}  // namespace qb::cli
