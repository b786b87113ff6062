/*
 * Asks a WebDAV server for its quota properties and reads them. The fixed PROPFIND body names the
 * two properties. ReadQuotaProperties loads the multi-status answer into a collection of response
 * items, takes the first one and converts its byte counts into the KB figures of tQuota.
 */
#include "storage/webdav_quota.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>

#include "model/xml_collection.h"
#include "platform/text.h"

namespace qb {
namespace {

// The response element with the two quota properties (the element name comes from the
// class name: "response").
class TresponseQuotaItem : public TXMLCollectionItem {
 public:
  TresponseQuotaItem() { ParentMap = "mhref:response;"; }
  std::string ClassName() const override { return "TresponseCollectionItem"; }
  const tXmlProperties& Properties() const override {
    static const tXmlProperties properties = {
        XmlString("href", &TresponseQuotaItem::href),
        XmlString("quota-available-bytes", &TresponseQuotaItem::available),
        XmlString("quota-used-bytes", &TresponseQuotaItem::used),
    };
    return properties;
  }
  std::string href;
  std::string available;
  std::string used;
};

std::optional<std::int64_t> Bytes(const std::string& text) {
  const auto value = ParseInteger<std::int64_t>(Trim(text));
  // A negative count is refused like a missing one.
  if (!value || *value < 0) return std::nullopt;
  return value;
}

std::int32_t Kilobytes(std::int64_t bytes) {
  // Whole KB, rounded down and capped at 32 bits: 10737418240 bytes give 10485760.
  return static_cast<std::int32_t>(std::min<std::int64_t>(bytes / 1024, INT32_MAX));
}

}  // namespace

const char* const kQuotaPropfindBody =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n"
    "<D:propfind xmlns:D=\"DAV:\">\r\n"
    "<D:prop>\r\n"
    "<D:quota-available-bytes/>\r\n"
    "<D:quota-used-bytes/>\r\n"
    "</D:prop>\r\n"
    "</D:propfind>";

bool ReadQuotaProperties(const std::string& answer, tQuota& quota) {
  TXMLCollectionOf<TresponseQuotaItem> items;
  items.LoadFromXML(answer);
  // Only the first response is read.
  if (items.Count() == 0) return false;
  const auto available = Bytes(items[0].available);
  const auto used = Bytes(items[0].used);
  if (!available || !used) return false;
  quota.usedKb = Kilobytes(*used);
  // Capping available at INT64_MAX - used keeps the sum from overflowing before Kilobytes caps it
  // again at 32 bits.
  quota.totalKb = Kilobytes(*used + std::min<std::int64_t>(*available, INT64_MAX - *used));
  // The properties say nothing of files or traffic, so these get nothing used and the largest
  // 32-bit limit.
  quota.filesUsed = 0;
  quota.fileLimit = 0x7FFFFFFF;
  quota.trafficUsedKb = 0;
  quota.trafficLimitKb = 0x7FFFFFFF;
  quota.known = true;
  quota.error.clear();
  return true;
}

}  // namespace qb
