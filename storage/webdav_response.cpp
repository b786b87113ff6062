/*
 * Maps the XML element names of a WebDAV response to the item's members and reads its resource
 * type. The resource type goes through a getter and a setter rather than a plain member. Its raw
 * text is kept and only normalised when read back.
 */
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

bool TresponseCollectionItem::IsCollection() const {
  // The first element inside the resource type: its name without a prefix.
  std::string_view text = Trim(resourcetype_);
  if (text.empty() || text.front() != '<') return false;
  text.remove_prefix(1);
  const size_t end = text.find_first_of(" \t\r\n/>");
  std::string_view name = text.substr(0, end);
  if (const size_t colon = name.find(':'); colon != std::string_view::npos)
    name.remove_prefix(colon + 1);
  // For example, "<D:collection xmlns:D="DAV:"/>" stops at the blank, giving "D:collection" and
  // then "collection". Text that does not start with "<" is no collection.
  return EqualsNoCase(name, "collection");
}

std::string TresponseCollectionItem::Resourcetype() const {
  const size_t colon = resourcetype_.find(':');
  if (colon != std::string::npos) return "<" + AsciiLower(resourcetype_.substr(colon + 1));
  return AsciiLower(resourcetype_);
}

}  // namespace qb
