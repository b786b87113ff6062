#pragma once
// One response element of a WebDAV multi-status answer, as the folder listing reads it: the
// entry's address and its resource type; for a single file also its ETag, modification
// time and length.

#include <string>

#include "model/xml_collection.h"

namespace qb {

class TresponseCollectionItem : public TXMLCollectionItem {
 public:
  // Only href elements directly inside the response element are taken.
  TresponseCollectionItem() { ParentMap = "mhref:response;"; }

  std::string ClassName() const override { return "TresponseCollectionItem"; }
  const tXmlProperties& Properties() const override;

  std::string href;
  // What a PROPFIND of one file tells about it (empty when not asked or not offered).
  std::string getetag;
  std::string getlastmodified;
  std::string getcontentlength;
  // The resource type as read: with a namespace prefix ("D:collection/>" ...) the result is
  // "<" + the lower-cased text after the first ":", else the whole text lower-cased; so
  // "<D:collection/>" and "<collection/>" both read "<collection/>".
  std::string Resourcetype() const;
  // Whether the resource type names a collection, in every form servers write it: any
  // namespace prefix or the default namespace, attributes ("<D:collection
  // xmlns:D="DAV:"/>"), blanks ("<d:collection />"), any letter case.
  bool IsCollection() const;
  void SetResourcetype(std::string text) { resourcetype_ = std::move(text); }

 private:
  std::string resourcetype_;
};

using tResponseCollection = TXMLCollectionOf<TresponseCollectionItem>;

// What the listing compares the resource type with.
inline constexpr const char* kCollectionType = "<collection/>";

}  // namespace qb
