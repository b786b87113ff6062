/*
 * Builds the service's clock and tick wait from the environment. FromEnvironment parses the comma
 * list; Clock hands out either NowDateTime or a reader of the shared state_. WaitForNextTick
 * advances that state, so clocks handed out earlier see every step.
 */
#include "engine/service_pace.h"

#include <chrono>
#include <cstdlib>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/text.h"

namespace qb {

tServicePace tServicePace::FromEnvironment() {
  tServicePace pace;
  const char* value = std::getenv(kVariable);
  if (!value || !*value) return pace;
  std::string_view rest(value);
  std::vector<long> numbers;
  // The loop runs at least once. Example: "30,10,200" gives 30 minutes per tick, 10 ticks and a
  // 200 ms pause; any negative or unparsable field drops the whole value.
  while (!rest.empty() || numbers.empty()) {
    const std::size_t comma = rest.find(',');
    const auto number = ParseInteger<long>(Trim(rest.substr(0, comma)), false);
    if (!number || *number < 0) return pace;
    numbers.push_back(*number);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  if (numbers.size() < 2 || numbers.size() > 3 || numbers[1] < 1) return pace;
  pace.injected_ = true;
  pace.minutesPerTick_ = static_cast<double>(numbers[0]);
  pace.ticksLeft_ = numbers[1];
  pace.pauseMs_ = numbers.size() > 2 ? numbers[2] : 0;
  pace.state_->now = NowDateTime();
  return pace;
}

std::function<tDateTime()> tServicePace::Clock() const {
  if (!injected_) return NowDateTime;
  return [state = state_] { return state->now; };
}

bool tServicePace::WaitForNextTick(const std::function<bool()>& interrupted) {
  if (injected_) {
    // The count drops before the wait, so 10 ticks give nine calls returning true and a tenth
    // returning false.
    if (--ticksLeft_ <= 0) return false;
    if (pauseMs_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs_));
    // Minutes become days: 30 minutes add 30/1440 ≈ 0.0208.
    state_->now += minutesPerTick_ / (24.0 * 60.0);
    return !interrupted();
  }
  // Fifty sleeps of 100 ms make the 5 seconds, with interrupted checked before each one.
  for (int i = 0; i < 50; ++i) {
    if (interrupted()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return !interrupted();
}

}  // namespace qb
