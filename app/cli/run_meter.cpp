/*
 * Tracks the progress of a run of files for the progress line. Begin records the size of each
 * distinct path, and Report then moves a current file along. A report on another known path counts
 * the previous file as done with its full size. BeginCounted leaves sizes_ empty, so Report
 * ignores everything and the caller feeds the figures through Set. Each Begin first resets the
 * meter through End.
 */
#include "app/cli/run_meter.h"

#include <algorithm>
#include <cstdio>

namespace qb::cli {

void tRunMeter::Begin(const std::vector<std::pair<std::string, std::int64_t>>& files,
                      tClock::time_point now) {
  End();
  for (const auto& [path, size] : files) {
    // A duplicate path counts once (emplace keeps the first size), and a negative size counts as
    // 0. {a:10, a:20, b:-5} gives 2 files and 10 bytes.
    if (!sizes_.emplace(path, std::max<std::int64_t>(size, 0)).second) continue;
    bytesTotal_ += std::max<std::int64_t>(size, 0);
  }
  filesTotal_ = static_cast<std::int32_t>(sizes_.size());
  active_ = true;
  start_ = now;
}

void tRunMeter::BeginCounted(std::int32_t files, std::int64_t bytes, tClock::time_point now) {
  End();
  filesTotal_ = files;
  bytesTotal_ = bytes;
  active_ = true;
  start_ = now;
}

void tRunMeter::Set(std::int32_t filesDone, std::int64_t bytesDone) {
  filesDone_ = filesDone;
  bytesDone_ = bytesDone;
  // The done figures are replaced whole, and any part of a current file is dropped.
  currentBytes_ = 0;
}

void tRunMeter::End() {
  *this = tRunMeter();
}

void tRunMeter::Report(const std::string& path, double fraction) {
  if (!active_) return;
  const auto known = sizes_.find(path);
  if (known == sizes_.end()) return;
  if (path != current_) {
    if (!current_.empty()) {
      // The previous file counts with its full size, whatever fraction it last reported. The last
      // file of a run is never added here; only its currentBytes_ count.
      ++filesDone_;
      bytesDone_ += sizes_[current_];
    }
    current_ = path;
    currentBytes_ = 0;
  }
  if (fraction >= 0) {
    const double f = std::min(fraction, 1.0);
    // Bytes of the current file only grow. A report of 0.5 on a 1000-byte file gives 500, and a
    // later 0.3 keeps 500. Fractions above 1 count as 1.
    currentBytes_ = std::max(currentBytes_, static_cast<std::int64_t>(f * known->second));
  }
}

double tRunMeter::Fraction() const {
  // The byte fraction is capped at 1. When every size is 0 it falls back to files, so 3 of 4 gives
  // 0.75.
  if (bytesTotal_ > 0) return std::min(1.0, static_cast<double>(BytesDone()) / bytesTotal_);
  if (FilesTotal() > 0) return static_cast<double>(filesDone_) / FilesTotal();
  return 0;
}

std::string ShortSize(std::int64_t bytes) {
  char text[32];
  if (bytes < 1024) {
    std::snprintf(text, sizeof text, "%lld B", static_cast<long long>(bytes));
    return text;
  }
  const char* units[] = {"KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes) / 1024;
  int unit = 0;
  // Division stops at TB, so larger values stay in TB. 1536 bytes gives "1,50 KB", with a comma
  // for the decimal point.
  while (value >= 1024 && unit < 3) {
    value /= 1024;
    ++unit;
  }
  std::snprintf(text, sizeof text, "%.2f %s", value, units[unit]);
  std::string result = text;
  std::replace(result.begin(), result.end(), '.', ',');
  return result;
}

std::string ShortDuration(std::int64_t seconds) {
  char text[32];
  // 3725 seconds gives "1:02:05"; 125 gives "2:05".
  if (seconds >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
  return text;
}

std::string tRunMeter::Text(tClock::time_point now) const {
  std::string text = std::to_string(filesDone_) + "/" + std::to_string(FilesTotal()) +
                     " Dateien  " + ShortSize(BytesDone()) + "/" + ShortSize(bytesTotal_);
  const double seconds = std::chrono::duration<double>(now - start_).count();
  // Requiring a second and some bytes keeps rate above zero for the division below.
  if (seconds >= 1 && BytesDone() > 0) {
    const double rate = BytesDone() / seconds;
    text += "  " + ShortSize(static_cast<std::int64_t>(rate)) + "/s";
    // The seconds left are rounded to the nearest whole: 4 MB left at 2 MB/s gives 2. A negative
    // result, with more done than the total, shows as 0:00.
    const auto left = static_cast<std::int64_t>((bytesTotal_ - BytesDone()) / rate + 0.5);
    text += "  noch " + ShortDuration(std::max<std::int64_t>(left, 0));
  }
  return text;
}

}  // namespace qb::cli
