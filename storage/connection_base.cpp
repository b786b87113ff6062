/*
 * Holds the behaviour both connection kinds share. The account is loaded and saved through the
 * account file functions with the host for messages. BeginStatus fixes the status lines that
 * Report then passes, with the overall fraction, to the progress handler.
 */
#include "storage/connection_base.h"

#include <algorithm>

#include "shell/core/host.h"

namespace qb {

bool tConnectionBase::LoadAccount(const std::string& fileName) {
  return LoadAccountFile(fileName, account_, host_);
}

bool tConnectionBase::SaveAccount(const std::string& fileName) {
  return SaveAccountFile(fileName, account_, host_);
}

// With 2 of 4 steps done and current 0.5 this gives 2.5 / 4 = 0.625. With neverBackwards, a later
// 0.4 still reports 0.625 until SetStepCount resets the maximum.
float tConnectionBase::OverallFraction(float current) {
  float overall = 0;
  if (stepCount_ > 0)
    overall =
        std::min(1.0f, (static_cast<float>(stepsDone_) + current) / static_cast<float>(stepCount_));
  if (neverBackwards_) {
    reportedMaximum_ = std::max(reportedMaximum_, overall);
    overall = reportedMaximum_;
  }
  return overall;
}

void tConnectionBase::BeginStatus(const std::string& title, const std::string& detail) {
  line1_ = override1_.empty() ? title : override1_;
  line2_ = override2_.empty() ? detail : override2_;
  override1_.clear();
  override2_.clear();
}

bool tConnectionBase::Report(float current, std::int64_t bytes) {
  if (handler_) return handler_(line1_, line2_, OverallFraction(current), current, bytes);
  // With no handler nothing can ask to stop, so the result is always true.
  if (host_) host_->ProcessMessages();
  return true;
}

std::string RemoteSlashes(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

std::string SizeBoundText(std::int64_t bytes) {
  constexpr std::int64_t kMb = 1 << 20;
  // 64 << 20 gives "64 MB"; 1572864 + 1 gives "1572865 Bytes".
  if (bytes >= kMb && bytes % kMb == 0) return std::to_string(bytes / kMb) + " MB";
  return std::to_string(bytes) + " Bytes";
}

std::string ListingTooLargeText(std::int64_t bound) {
  return "Die Dateiliste des Servers ist zu groß (mehr als " + SizeBoundText(bound) +
         "); sie wird nicht gelesen.";
}

}  // namespace qb
