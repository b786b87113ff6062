/*
 * Reads and writes collections of items as simple XML text without a full parser. Each item
 * describes itself through Properties(): a name, a type, accessors, and for a nested collection a
 * function that returns it. TXMLCollection::LoadFromXML cuts the text into item elements by
 * searching for start and end tags, with or without a namespace prefix. It hands each slice to
 * TXMLCollectionItem::LoadFromXML, which walks the tags, tracks their nesting in ElementStack and
 * assigns the matching properties, recursing into nested collections through Assign. GetXML,
 * GetItemsXML and the DTD functions write the reverse form, with element names taken from the
 * class names.
 */
#include "model/xml_collection.h"

#include <charconv>
#include <unordered_map>

#include "platform/text.h"

namespace qb {
namespace {

constexpr const char* kCrLf = "\r\n";
constexpr const char* kNotAnItemClass = "Collection Item must descend from TXMLCollectionItemClass";

// An element name ends here: the end of the text, a blank, "/" or ">". Without this check
// "<response" would also find "<responsedescription".
bool NameEndsAt(std::string_view text, size_t pos) {
  // The end of the text counts as the end of a name.
  if (pos >= text.size()) return true;
  const char c = text[pos];
  return c == '>' || c == '/' || static_cast<unsigned char>(c) <= ' ';
}

// Searches for "</" + tag + ">" and remembers what it found per tag: the first end tag at
// or after a position stays the same for every later position up to it, and one that is
// missing stays missing. So the scan of a long text with many unclosed tags stays linear.
class tEndTagFinder {
 public:
  explicit tEndTagFinder(std::string_view text) : text_(text) {}
  size_t Find(const std::string& tag, size_t from) {
    auto known = found_.find(tag);
    if (known != found_.end()) {
      if (known->second == std::string_view::npos) return known->second;
      // A cached hit that lies before `from` is out of date, so the text is searched again and the
      // cache is overwritten.
      if (known->second >= from) return known->second;
    }
    const size_t at = text_.find("</" + tag + ">", from);
    found_[tag] = at;
    return at;
  }

 private:
  std::string_view text_;
  std::unordered_map<std::string, size_t> found_;
};

// The first occurrence of a name at or after a position, followed by the end of the name.
// The searches of one reading only move forward, so a found occurrence serves every later
// search up to it and a missing one stays missing: reading a long answer stays linear.
class tNameFinder {
 public:
  // `whole`: the pattern ends the name itself (an end tag with its ">").
  tNameFinder(std::string_view text, std::string pattern, bool whole = false)
      : text_(text), pattern_(std::move(pattern)), whole_(whole) {}
  size_t Find(size_t from) {
    // The cached answer still holds while the search start has not moved back and the cached hit,
    // if any, is not behind `from`.
    if (searched_ && from >= searchedFrom_ && (found_ == std::string_view::npos || found_ >= from))
      return found_;
    size_t p = text_.find(pattern_, from);
    // A partial match, where the name continues, is skipped by searching again one character
    // further on.
    while (p != std::string_view::npos && !whole_ && !NameEndsAt(text_, p + pattern_.size()))
      p = text_.find(pattern_, p + 1);
    searched_ = true;
    searchedFrom_ = from;
    found_ = p;
    return p;
  }
  size_t Length() const { return pattern_.size(); }

 private:
  std::string_view text_;
  std::string pattern_;
  bool whole_;
  bool searched_ = false;
  size_t searchedFrom_ = 0;
  size_t found_ = std::string_view::npos;
};

// The three finders of one element name share the text. Only plainEnd is whole, because its
// pattern already ends with ">".
struct tItemFinders {
  tItemFinders(std::string_view text, const std::string& name)
      : plainStart(text, "<" + name),
        prefixedStart(text, ":" + name),
        plainEnd(text, "</" + name + ">", true) {}
  tNameFinder plainStart;
  tNameFinder prefixedStart;
  tNameFinder plainEnd;
};

// The first item element at or after `from`: "<" + name, else a prefixed ":" + name moved
// back to the "<" of its tag.
size_t FindItemStart(std::string_view text, tItemFinders& finders, size_t from) {
  // A plain start tag anywhere after `from` wins, even over a prefixed one that comes earlier.
  if (const size_t p = finders.plainStart.Find(from); p != std::string_view::npos) return p;
  for (size_t p = finders.prefixedStart.Find(from); p != std::string_view::npos;
       p = finders.prefixedStart.Find(p + 1)) {
    // The prefix runs back to the "<" of the tag: no blank, "/", ">" or "<" in it.
    size_t lt = p;
    // The walk goes back from the colon over the prefix characters, but not before `from`.
    while (lt > from) {
      const char c = text[lt - 1];
      if (c == '<' || c == '>' || c == '/' || static_cast<unsigned char>(c) <= ' ') break;
      --lt;
    }
    // The prefix must be non-empty and directly preceded by "<". For "<d:response>" the colon is
    // at 2, lt stops at 1, and the result is 0.
    if (lt > from && text[lt - 1] == '<' && lt < p) return lt - 1;
  }
  return std::string_view::npos;
}

struct tEndTag {
  size_t begin = std::string_view::npos;  // its "<"
  size_t end = std::string_view::npos;    // after its ">"
};

// The first end tag of an item element at or after `from`: "</" + name + ">", else a
// prefixed "</p:" + name ... ">".
tEndTag FindItemEnd(std::string_view text, std::string_view name, tItemFinders& finders,
                    size_t from) {
  if (const size_t p = finders.plainEnd.Find(from); p != std::string_view::npos)
    return {p, p + finders.plainEnd.Length()};
  // Each "</" is tried, and only the part up to its own ">" is considered.
  for (size_t p = text.find("</", from); p != std::string_view::npos; p = text.find("</", p + 2)) {
    const size_t gt = text.find('>', p + 2);
    if (gt == std::string_view::npos) break;
    const size_t colon = text.find(':', p + 2);
    // A colon beyond the ">" belongs to later text, so this end tag has no prefix.
    if (colon == std::string_view::npos || colon > gt) continue;
    // For name "response", "</d:response>" matches, but "</d:responsedescription>" does not.
    if (text.compare(colon + 1, name.size(), name) == 0 &&
        NameEndsAt(text, colon + 1 + name.size()))
      return {p, gt + 1};
  }
  return {};
}

}  // namespace

// ---- the value forms ----

std::string XmlElementNameOf(std::string_view className) {
  // The first character is dropped and so is everything from "Collection" on, so
  // "TRuleCollectionItem" gives "Rule". A class name without "Collection" gives an empty name.
  if (className.empty()) return {};
  const std::string_view rest = className.substr(1);
  const size_t at = rest.find("Collection");
  return at == std::string_view::npos ? std::string() : std::string(rest.substr(0, at));
}

std::string XmlUnescape(std::string_view text) {
  std::string result(text);
  // Walking backwards means that replacing a sequence does not move the positions still to be
  // checked. Each "&#x" followed by two hex digits has its six characters replaced by one, so
  // "&#x26;" becomes "&".
  for (size_t i = result.size(); i-- > 0;) {
    if (result[i] != '&' || result.size() - i - 1 < 5) continue;
    if (result[i + 1] != '#' || result[i + 2] != 'x' || HexDigitValue(result[i + 3]) < 0 ||
        HexDigitValue(result[i + 4]) < 0)
      continue;
    const char c =
        static_cast<char>(HexDigitValue(result[i + 3]) * 16 + HexDigitValue(result[i + 4]));
    result.replace(i, 6, 1, c);
  }
  return result;
}

std::string XmlEscape(std::string_view text, bool markup) {
  std::string result;
  result.reserve(text.size());
  for (const char c : text) {
    // Only blank, comma, minus, digits and ASCII letters pass unchanged, plus the five markup
    // characters when `markup` is set. Every other byte, each byte of a multi-byte character
    // included, is written as "&#x", its hex value and ";".
    const bool plain = c == ' ' || c == ',' || c == '-' || (c >= '0' && c <= '9') ||
                       (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                       (markup && std::string_view("\"/<=>").find(c) != std::string_view::npos);
    if (plain) {
      result += c;
      continue;
    }
    result += "&#x";
    AppendHexByte(result, static_cast<unsigned char>(c));
    result += ';';
  }
  return result;
}

std::int64_t XmlToInt(const std::string& text, std::int64_t low, std::int64_t high) {
  const auto value = ParseInteger<std::int64_t>(text, true);
  // Text that does not parse, or a value outside [low, high], throws EConvertError with the
  // original text.
  if (!value || *value < low || *value > high)
    throw EConvertError("'" + text + "' ist kein gültiger ganzzahliger Wert");
  return *value;
}

double XmlToFloat(const std::string& text) {
  std::string form = text;
  for (char& c : form)
    if (c == ',') c = '.';
  std::string_view digits = form;
  // from_chars rejects a leading "+", so it is dropped first.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The whole text must be consumed, so "1.5x" and an empty text both throw.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
    throw EConvertError("'" + text + "' ist kein gültiger Gleitkommawert");
  return value;
}

std::string XmlFloatText(double value) {
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  // to_chars gives the shortest form that reads back exactly. A failure gives an empty text.
  return error == std::errc() ? std::string(buffer, end) : std::string();
}

// ---- items ----

std::string TXMLCollectionItem::ElementName() const {
  return XmlElementNameOf(ClassName());
}

void TXMLCollectionItem::Assign(const std::string& name, std::string_view content) {
  // The first property whose name matches, ignoring case, is assigned. A name without a property
  // is ignored.
  for (const tXmlProperty& property : Properties()) {
    if (!EqualsNoCase(property.name, name)) continue;
    // The content is unescaped before it is trimmed, so escaped blanks at the edges are removed as
    // well.
    const std::string value(Trim(XmlUnescape(content)));
    if (property.type == tXmlType::Collection) {
      if (property.nested)
        if (TXMLCollection* nested = property.nested(*this)) nested->LoadFromXML(value);
    } else if (property.set) {
      property.set(*this, value);
    }
    return;
  }
}

void TXMLCollectionItem::LoadFromXML(std::string_view text) {
  tEndTagFinder endTags(text);
  bool first = true;
  size_t pos = 0;
  for (;;) {
    // Each "<" is either an end tag, which pops ElementStack, or a start tag, which pushes its
    // name without prefix or attributes.
    const size_t lt = text.find('<', pos);
    if (lt == std::string_view::npos) break;
    if (lt + 1 < text.size() && text[lt + 1] == '/') {
      if (!ElementStack.empty()) ElementStack.pop_back();
      pos = lt + 1;
      continue;
    }
    const size_t gt = text.find('>', lt + 1);
    if (gt == std::string_view::npos) break;
    std::string tag(text.substr(lt + 1, gt - lt - 1));
    auto cutAtBlank = [&tag] {
      if (const size_t blank = tag.find(' '); blank != std::string::npos) tag.resize(blank);
    };
    if (!first) cutAtBlank();
    pos = gt + 1;
    // The name without its namespace prefix.
    const size_t colon = tag.find(':');
    std::string name = colon == std::string::npos ? tag : tag.substr(colon + 1);
    if (first) {
      cutAtBlank();
      const size_t colonAfterCut = tag.find(':');
      name = colonAfterCut == std::string::npos ? tag : tag.substr(colonAfterCut + 1);
    }
    // The raw content up to the matching end tag; only a property needs it.
    const bool isProperty = [&] {
      for (const tXmlProperty& property : Properties())
        if (EqualsNoCase(property.name, name)) return true;
      return false;
    }();
    std::string_view content;
    if (isProperty) {
      // The first tag looks for its end tag with its attributes still on.
      const std::string searched =
          first ? std::string(text.substr(lt + 1, gt - lt - 1)) : std::string(tag);
      // The end tag is searched by the exact tag text, prefix included, from just after this start
      // tag. If none is found, the content stays empty and the property is still assigned.
      const size_t end = endTags.Find(searched, pos);
      if (end != std::string_view::npos) content = text.substr(pos, end - pos);
    }
    first = false;
    // The scan goes on inside the property's content, so tags nested in it are also visited and
    // pushed.
    ElementStack.push_back(name);

    // Placement: the constraint "name:parent;" must name the element below this one.
    std::string constraint;
    // The ParentMap entry "size:stat;" gives the constraint "stat", so size is assigned only while
    // its enclosing element is stat. A name without an entry is assigned under any parent.
    if (const size_t at = ParentMap.find(name + ":"); at != std::string::npos) {
      const size_t from = at + name.size() + 1;
      const size_t semicolon = ParentMap.find(';', from);
      constraint = ParentMap.substr(
          from, semicolon == std::string::npos ? std::string::npos : semicolon - from);
    }
    const std::string parent =
        ElementStack.size() >= 2 ? ElementStack[ElementStack.size() - 2] : std::string();
    if (isProperty && (constraint.empty() || constraint == parent)) Assign(name, content);
  }
}

std::string TXMLCollectionItem::GetXML() const {
  const std::string element = ElementName();
  // Each property becomes a child element with two-space indent and CRLF endings. A nested
  // collection writes its items' XML between blank lines, and every other value is escaped without
  // the markup characters.
  std::string text = "  <" + element + ">" + kCrLf;
  for (const tXmlProperty& property : Properties()) {
    std::string value;
    if (property.type == tXmlType::Collection) {
      TXMLCollection* nested =
          property.nested ? property.nested(const_cast<TXMLCollectionItem&>(*this)) : nullptr;
      value = std::string(kCrLf) + kCrLf + (nested ? nested->GetItemsXML() : std::string()) + "  ";
    } else if (property.get) {
      value = XmlEscape(property.get(*this));
    }
    text += "  <" + property.name + ">" + value + "</" + property.name + ">" + kCrLf;
  }
  text += "  </" + element + ">" + kCrLf;
  return text;
}

// ---- collections ----

TXMLCollection::TXMLCollection(tItemFactory factory, std::string className)
    : factory_(std::move(factory)), className_(std::move(className)) {}

std::unique_ptr<TXMLCollectionItem> TXMLCollection::Prototype() const {
  // Without a factory there is no prototype, and Add, LoadFromXML and the DTD functions then throw
  // EXMLException.
  return factory_ ? factory_() : nullptr;
}

TXMLCollectionItem& TXMLCollection::Add() {
  std::unique_ptr<TXMLCollectionItem> item = Prototype();
  if (!item) throw EXMLException(kNotAnItemClass);
  items_.push_back(std::move(item));
  return *items_.back();
}

void TXMLCollection::LoadFromXML(std::string_view text) {
  Clear();
  const std::unique_ptr<TXMLCollectionItem> prototype = Prototype();
  if (!prototype) throw EXMLException(kNotAnItemClass);
  const std::string name = prototype->ElementName();
  tItemFinders finders(text, name);
  // An empty element name means no search: the whole text then becomes one item.
  size_t start = name.empty() ? std::string_view::npos : FindItemStart(text, finders, 0);
  tEndTag end = name.empty()
                    ? tEndTag{}
                    : FindItemEnd(text, name, finders, start == std::string_view::npos ? 0 : start);
  // When neither a start nor an end tag is found, the whole text is loaded as a single item.
  if (start == std::string_view::npos && end.begin == std::string_view::npos) {
    Add().LoadFromXML(text);
    return;
  }
  // Each slice runs from the item's "<" to just after its end tag. A start with no end after it,
  // or an end with no start, loads nothing.
  while (start != std::string_view::npos && end.begin != std::string_view::npos &&
         end.begin > start) {
    Add().LoadFromXML(text.substr(start, end.end - start));
    // The next search starts after the previous end tag, so the finders only move forward, which
    // their caches rely on.
    start = FindItemStart(text, finders, end.end);
    if (start == std::string_view::npos) break;
    end = FindItemEnd(text, name, finders, start);
  }
}

std::string TXMLCollection::GetItemsXML() const {
  std::string text;
  for (const auto& item : items_)
    text += item->GetXML();
  return text;
}

std::string TXMLCollection::GetXML() const {
  const std::string list = ListElementName();
  // The items are wrapped in a list element named after the collection's class with "-list"
  // appended, such as "Rule-list" for "TRuleCollection".
  return std::string(kCrLf) + "<" + list + ">" + kCrLf + GetItemsXML() + "</" + list + ">" + kCrLf;
}

std::string TXMLCollection::ListElementName() const {
  return XmlElementNameOf(className_) + "-list";
}

std::string TXMLCollection::GetDTD() const {
  const std::unique_ptr<TXMLCollectionItem> prototype = Prototype();
  if (!prototype) throw EXMLException(kNotAnItemClass);
  const std::string list = ListElementName();
  // The list element is declared as containing zero or more item elements, followed by the
  // declarations of the item itself.
  return "  <!DOCTYPE " + list + " [" + kCrLf + "    <!ELEMENT " + list + " (" +
         prototype->ElementName() + "*) >" + GetItemDTD() + kCrLf + "  ]>" + kCrLf;
}

std::string TXMLCollection::GetItemDTD() const {
  const std::unique_ptr<TXMLCollectionItem> prototype = Prototype();
  if (!prototype) throw EXMLException(kNotAnItemClass);
  std::string names;
  // The property names, joined by commas, form the item's content model.
  for (const tXmlProperty& property : prototype->Properties())
    names += (names.empty() ? "" : ",") + property.name;
  std::string text =
      std::string(kCrLf) + "    <!ELEMENT " + prototype->ElementName() + " (" + names + ") >";
  for (const tXmlProperty& property : prototype->Properties()) {
    TXMLCollection* nested = property.type == tXmlType::Collection && property.nested
                                 ? property.nested(*prototype)
                                 : nullptr;
    // A collection property is declared as containing zero or more of its nested item element,
    // whose own declarations follow recursively. Every other property holds text.
    if (nested) {
      const std::unique_ptr<TXMLCollectionItem> inner = nested->Prototype();
      if (!inner) throw EXMLException(kNotAnItemClass);
      text += std::string(kCrLf) + "    <!ELEMENT " + property.name + " (" + inner->ElementName() +
              "*)>" + nested->GetItemDTD();
    } else {
      text += std::string(kCrLf) + "    <!ELEMENT " + property.name + " (#PCDATA)>";
    }
  }
  return text;
}

}  // namespace qb
