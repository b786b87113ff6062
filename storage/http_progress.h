#pragma once
// The progress estimate of an HTTP request, from 0 to exactly 1, over its phases:
// connecting rises towards 0.3 with the time constant 2000 ms; sending fills its share in
// proportion to the bytes sent (by time while nothing is counted yet); receiving rises
// linearly to 1 at the content length once one is known, else by time towards the rest
// with the time constant 3000 ms.

#include <cstdint>

namespace qb {

// States of a request (tWinInetHttp::State).
enum tHttpState : std::uint8_t {
  kHttpCreated = 0,
  kHttpIdle = 1,  // after a request
  kHttpConnecting = 2,
  kHttpSending = 3,
  kHttpReceiving = 4,
  kHttpDead = 5  // the thread ended or was abandoned
};

struct tHttpCounters {
  std::uint8_t state = kHttpCreated;
  std::int64_t bytesSent = 0;
  std::int64_t bytesToSend = 0;
  std::int64_t bytesReceived = 0;
  std::int64_t contentLength = 0;  // 0 while none is known
};

class tHttpProgressEstimate {
 public:
  // A new request with a body of `bodySize` bytes begins connecting at `nowMs`.
  void Start(std::int64_t bodySize, double nowMs);
  // The estimate for the counters seen at `nowMs`.
  double Update(const tHttpCounters& counters, double nowMs);

 private:
  std::int64_t bodySize_ = 0;
  double base_ = 0.3;   // A: the progress when sending began
  double share_ = 0.0;  // S: the part of the bar that sending fills
  double phaseStart_ = 0.0;
  std::uint8_t lastState_ = kHttpCreated;
  double progress_ = 0.0;
  bool lengthKnown_ = false;
  double lengthProgress_ = 0.0;   // P0: the progress when the content length became known
  std::int64_t lengthBytes_ = 0;  // B0: the bytes received then
};

}  // namespace qb
