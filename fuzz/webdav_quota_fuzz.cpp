// Both WebDAV quota answers: the provider's USERINFO line and the quota properties of a
// PROPFIND.

#include <cstddef>
#include <cstdint>
#include <string>

#include "storage/connection_webdav.h"
#include "storage/webdav_quota.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  qb::tQuota quota;
  (void)qb::ReadQuotaAnswer(text, quota);
  qb::tQuota properties;
  (void)qb::ReadQuotaProperties(text, properties);
  return 0;
}
