#include "storage/http_progress.h"

#include <algorithm>

namespace qb {
namespace {

// Of what is left after the sending phase began, the part that sending fills: nearly all
// for a large body, little for a small one.
double SendingShare(std::int64_t bodySize) {
  if (bodySize > 2048) return 1.0;
  if (bodySize > 1024) return 0.7;
  return 0.15;
}

// Weight of the time-based growth while an answer of unknown length arrives: it covers at
// most half of what is left, so that the bar never runs ahead of the answer.
constexpr double kUnknownLengthWeight = 0.5;

}  // namespace

void tHttpProgressEstimate::Start(std::int64_t bodySize, double nowMs) {
  *this = {};
  bodySize_ = bodySize;
  phaseStart_ = nowMs;
  lastState_ = kHttpConnecting;  // every request begins by connecting
}

double tHttpProgressEstimate::Update(const tHttpCounters& counters, double nowMs) {
  if (counters.state != lastState_) {
    lastState_ = counters.state;
    phaseStart_ = nowMs;
    if (counters.state == kHttpSending) {
      base_ = progress_;
      share_ = (1.0 - base_) * SendingShare(bodySize_);
    } else if (counters.state == kHttpReceiving) {
      share_ = progress_ - base_;
    }
  }
  const double t = std::max(0.0, nowMs - phaseStart_);
  switch (counters.state) {
    case kHttpConnecting:
      progress_ = 0.3 * (1.0 - 2000.0 / (t + 2000.0));
      break;
    case kHttpSending:
      if (counters.bytesToSend > 0)
        progress_ = base_ + share_ * std::min(1.0, static_cast<double>(counters.bytesSent) /
                                                       static_cast<double>(counters.bytesToSend));
      else
        progress_ = base_ + share_ * (1.0 - 1000.0 / (t + 1000.0));
      break;
    case kHttpReceiving:
      if (counters.contentLength > 0) {
        if (!lengthKnown_) {
          lengthKnown_ = true;
          lengthProgress_ = progress_;
          lengthBytes_ = counters.bytesReceived;
        }
        if (counters.contentLength > lengthBytes_) {
          const double done =
              static_cast<double>(std::min(counters.bytesReceived, counters.contentLength) -
                                  lengthBytes_) /
              static_cast<double>(counters.contentLength - lengthBytes_);
          progress_ = lengthProgress_ + (1.0 - lengthProgress_) * std::max(0.0, done);
        } else {
          progress_ = lengthProgress_;
        }
      } else if (!lengthKnown_) {
        const double reached = base_ + share_;
        progress_ =
            reached + (1.0 - reached) * kUnknownLengthWeight * (1.0 - 3000.0 / (t + 3000.0));
      }
      break;
    default:
      break;
  }
  progress_ = std::clamp(progress_, 0.0, 1.0);
  return progress_;
}

}  // namespace qb
