#pragma once
// The pace of the service ("quillbank-cli dienst"): a tick every 5 seconds on the system
// clock, as the desktop program's timer ticks while its window is hidden.
//
// For tests and the soak run only, QUILLBANK_DIENST_TAKT="<minutes>,<ticks>[,<pause ms>]"
// puts the service on a clock of its own: it starts at the present moment and advances by
// <minutes> at every tick; a tick follows the last one after <pause ms> (0 when not given)
// instead of 5 seconds, and the service ends after <ticks> ticks. An ill-formed value is
// ignored.

#include <functional>
#include <memory>

#include "platform/date_time.h"

namespace qb {

class tServicePace {
 public:
  static constexpr const char* kVariable = "QUILLBANK_DIENST_TAKT";

  // The pace the environment asks for.
  static tServicePace FromEnvironment();

  // The clock the worker is to use.
  std::function<tDateTime()> Clock() const;
  // Waits for the next tick; false when the service is to end (its ticks are used up, or
  // `interrupted` answered true while it waited).
  bool WaitForNextTick(const std::function<bool()>& interrupted);

  bool Injected() const { return injected_; }

 private:
  struct tState {
    tDateTime now = 0;
  };
  bool injected_ = false;
  double minutesPerTick_ = 0;
  long ticksLeft_ = 0;
  long pauseMs_ = 0;
  std::shared_ptr<tState> state_ = std::make_shared<tState>();
};

}  // namespace qb
