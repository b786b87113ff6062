// The server locator's answer, and its text for the log.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "storage/locator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)qb::ParseLocatorAnswer(text);
  (void)qb::LocatorLogText(text, 300);
  return 0;
}
