#include "storage/webdav_response.h"
#include "platform/text.h"

namespace qb {

const tXmlProperties& TresponseCollectionItem::Properties() const {
  static const tXmlProperties properties = {
      XmlString("href", &TresponseCollectionItem::href),
      {"Resourcetype", tXmlType::String,
       [](const TXMLCollectionItem& item) {
         return static_cast<const TresponseCollectionItem&>(item).Resourcetype();
       },
       [](TXMLCollectionItem& item, const std::string& text) {
         static_cast<TresponseCollectionItem&>(item).SetResourcetype(text);
       },
       nullptr},
      XmlString("getetag", &TresponseCollectionItem::getetag),
      XmlString("getlastmodified", &TresponseCollectionItem::getlastmodified),
      XmlString("getcontentlength", &TresponseCollectionItem::getcontentlength),
  };
  return properties;
}

std::string TresponseCollectionItem::Resourcetype() const {
  const size_t colon = resourcetype_.find(':');
  if (colon != std::string::npos) return "<" + AsciiLower(resourcetype_.substr(colon + 1));
  return AsciiLower(resourcetype_);
}

}  // namespace qb
