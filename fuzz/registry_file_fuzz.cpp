// A registry file's text: parsed, and when it parses, written again and parsed back to the
// same keys and values.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/registry_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto registry = qb::ParseRegistryText(text);
  if (!registry) return 0;
  const auto again = qb::ParseRegistryText(qb::RegistryText(*registry));
  if (!again || again->Keys().size() != registry->Keys().size()) std::abort();
  for (std::size_t i = 0; i < registry->Keys().size(); ++i)
    if (again->Keys()[i].values != registry->Keys()[i].values) std::abort();
  return 0;
}
