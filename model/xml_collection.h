#pragma once
// Collections of objects in a simple XML form: each item is one element named after the
// item's class, each property of the item a child element named after the property.
//
// The reader is a tolerant tag scanner over the raw text, not a validating parser: it
// accepts namespace prefixes, drops attributes and understands one escape form
// ("&#x" + two hexadecimal digits + one more character). It reads the answers of WebDAV
// servers, so it never trusts its input: every search is bounded by the text, and a text it
// cannot make sense of gives fewer or emptier items, never a crash. A value that does not
// convert to its property's type raises EConvertError.
//
// C++ has no run-time list of an object's properties, so each item class lists its own in a
// table (name, type, accessors), in the order it declares them; reading and writing both
// use that table.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qb {

class TXMLCollection;
class TXMLCollectionItem;

// No item class that descends from TXMLCollectionItem, when a document type is asked for.
class EXMLException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A value that does not convert to its property's type.
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class tXmlType { Integer, Int64, Char, Enumeration, Float, String, Collection };

// One property of an item class. `get` gives the value as text (unescaped), `set` converts a
// text and stores it (raising EConvertError); a Collection property gives its nested
// collection through `nested` instead.
struct tXmlProperty {
  std::string name;
  tXmlType type = tXmlType::String;
  std::function<std::string(const TXMLCollectionItem&)> get;
  std::function<void(TXMLCollectionItem&, const std::string&)> set;
  std::function<TXMLCollection*(TXMLCollectionItem&)> nested;
};

using tXmlProperties = std::vector<tXmlProperty>;

class TXMLCollectionItem {
 public:
  TXMLCollectionItem() = default;
  virtual ~TXMLCollectionItem() = default;
  TXMLCollectionItem(const TXMLCollectionItem&) = delete;
  TXMLCollectionItem& operator=(const TXMLCollectionItem&) = delete;

  // The class name the element name comes from ("TresponseCollectionItem").
  virtual std::string ClassName() const = 0;
  // The class's properties in declaration order.
  virtual const tXmlProperties& Properties() const = 0;

  // The class name without its first character, cut before "Collection" (empty when the
  // name lacks it): TresponseCollectionItem gives "response".
  std::string ElementName() const;

  // Sets the properties from the text of one element (see xml_collection.cpp).
  void LoadFromXML(std::string_view text);
  // The item's element: "  <name>", one line per property, "  </name>".
  std::string GetXML() const;

  // Names of the start tags seen and not yet closed while the item is read.
  std::vector<std::string> ElementStack;
  // Placement constraints "name:parent;" ...: a property element is only taken inside its
  // parent element.
  std::string ParentMap;

 private:
  void Assign(const std::string& name, std::string_view content);
};

class TXMLCollection {
 public:
  using tItemFactory = std::function<std::unique_ptr<TXMLCollectionItem>()>;

  // A collection of the items `factory` makes; `className` names the list element.
  explicit TXMLCollection(tItemFactory factory, std::string className = "TXMLCollection");
  virtual ~TXMLCollection() = default;
  TXMLCollection(const TXMLCollection&) = delete;
  TXMLCollection& operator=(const TXMLCollection&) = delete;

  int Count() const { return static_cast<int>(items_.size()); }
  TXMLCollectionItem& Item(int index) { return *items_.at(static_cast<size_t>(index)); }
  const TXMLCollectionItem& Item(int index) const { return *items_.at(static_cast<size_t>(index)); }
  TXMLCollectionItem& Add();
  void Clear() { items_.clear(); }

  // Replaces all items by those read from the text.
  void LoadFromXML(std::string_view text);

  virtual std::string GetXML() const;
  virtual std::string GetItemsXML() const;
  virtual std::string GetDTD() const;
  virtual std::string GetItemDTD() const;
  // The class name treated as an item's, followed by "-list".
  virtual std::string ListElementName() const;

 private:
  std::unique_ptr<TXMLCollectionItem> Prototype() const;

  tItemFactory factory_;
  std::string className_;
  std::vector<std::unique_ptr<TXMLCollectionItem>> items_;
};

// A collection of one item class.
template <class T>
class TXMLCollectionOf : public TXMLCollection {
 public:
  explicit TXMLCollectionOf(std::string className = "TXMLCollection")
      : TXMLCollection([] { return std::make_unique<T>(); }, std::move(className)) {}
  T& operator[](int index) { return static_cast<T&>(Item(index)); }
  const T& operator[](int index) const { return static_cast<const T&>(Item(index)); }
};

// ---- the value forms ----

// The class name without its first character, cut before "Collection"; empty without it.
std::string XmlElementNameOf(std::string_view className);
// Replaces every "&#x" + two hexadecimal digits + one character by the character of that
// code, scanning from the end; an "&" counts only with at least five characters after it.
std::string XmlUnescape(std::string_view text);
// Every character but blank, ",", "-", digits and ASCII letters as "&#xHH;"; `markup` also
// keeps '"', '/', '<', '=' and '>'.
std::string XmlEscape(std::string_view text, bool markup = false);

// ---- property table entries ----

template <class Item>
tXmlProperty XmlString(std::string name, std::string Item::*field) {
  return {std::move(name), tXmlType::String,
          [field](const TXMLCollectionItem& item) { return static_cast<const Item&>(item).*field; },
          [field](TXMLCollectionItem& item, const std::string& text) {
            static_cast<Item&>(item).*field = text;
          },
          nullptr};
}

std::int64_t XmlToInt(const std::string& text, std::int64_t low, std::int64_t high);
double XmlToFloat(const std::string& text);
std::string XmlFloatText(double value);

template <class Item>
tXmlProperty XmlInteger(std::string name, std::int32_t Item::*field) {
  return {std::move(name), tXmlType::Integer,
          [field](const TXMLCollectionItem& item) {
            return std::to_string(static_cast<const Item&>(item).*field);
          },
          [field](TXMLCollectionItem& item, const std::string& text) {
            static_cast<Item&>(item).*field =
                static_cast<std::int32_t>(XmlToInt(text, INT32_MIN, INT32_MAX));
          },
          nullptr};
}

template <class Item>
tXmlProperty XmlInt64(std::string name, std::int64_t Item::*field) {
  return {std::move(name), tXmlType::Int64,
          [field](const TXMLCollectionItem& item) {
            return std::to_string(static_cast<const Item&>(item).*field);
          },
          [field](TXMLCollectionItem& item, const std::string& text) {
            static_cast<Item&>(item).*field = XmlToInt(text, INT64_MIN, INT64_MAX);
          },
          nullptr};
}

template <class Item>
tXmlProperty XmlChar(std::string name, char Item::*field) {
  return {std::move(name), tXmlType::Char,
          [field](const TXMLCollectionItem& item) {
            const char c = static_cast<const Item&>(item).*field;
            return c ? std::string(1, c) : std::string();
          },
          [field](TXMLCollectionItem& item, const std::string& text) {
            static_cast<Item&>(item).*field = text.empty() ? '\0' : text.front();
          },
          nullptr};
}

template <class Item>
tXmlProperty XmlFloat(std::string name, double Item::*field) {
  return {std::move(name), tXmlType::Float,
          [field](const TXMLCollectionItem& item) {
            return XmlFloatText(static_cast<const Item&>(item).*field);
          },
          [field](TXMLCollectionItem& item, const std::string& text) {
            static_cast<Item&>(item).*field = XmlToFloat(text);
          },
          nullptr};
}

// An enumeration stored as an int; `names` are its value names in order.
template <class Item>
tXmlProperty XmlEnum(std::string name, int Item::*field, std::vector<std::string> names) {
  return {std::move(name), tXmlType::Enumeration,
          [field, names](const TXMLCollectionItem& item) {
            const int value = static_cast<const Item&>(item).*field;
            return value >= 0 && value < static_cast<int>(names.size())
                       ? names[static_cast<size_t>(value)]
                       : std::string();
          },
          [field, names](TXMLCollectionItem& item, const std::string& text) {
            for (size_t i = 0; i < names.size(); ++i)
              if (names[i] == text) {
                static_cast<Item&>(item).*field = static_cast<int>(i);
                return;
              }
            throw EConvertError("\"" + text + "\" ist kein gültiger Wert");
          },
          nullptr};
}

// A property that holds a nested collection (owned by the item).
template <class Item, class Collection>
tXmlProperty XmlNested(std::string name, std::unique_ptr<Collection> Item::*field) {
  return {std::move(name), tXmlType::Collection, nullptr, nullptr,
          [field](TXMLCollectionItem& item) -> TXMLCollection* {
            return (static_cast<Item&>(item).*field).get();
          }};
}

}  // namespace qb
