// The answer of FTP's "SITE QUOTA" as the connection reads it.

#include <cstddef>
#include <cstdint>
#include <string>

#include "storage/connection_ftp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  qb::tQuota quota;
  (void)qb::ParseQuotaAnswer(text, quota);
  return 0;
}
