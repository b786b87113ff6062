// The XML collection reader and writer, with the response items of WebDAV listings.

#include "model/xml_collection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "storage/webdav_response.h"

namespace qb {
namespace {

// What Apache (mod_dav) answers to a PROPFIND with Depth 1: mixed prefixes, "lp1:" for the
// resource type, a folder href with "/", percent-encoded names.
constexpr const char* kApacheAnswer = R"(<?xml version="1.0" encoding="utf-8"?>
<D:multistatus xmlns:D="DAV:" xmlns:ns0="DAV:">
<D:response xmlns:lp1="DAV:">
<D:href>/dav/Quillbank/anna_pc/</D:href>
<D:propstat>
<D:prop>
<lp1:resourcetype><D:collection/></lp1:resourcetype>
</D:prop>
<D:status>HTTP/1.1 200 OK</D:status>
</D:propstat>
</D:response>
<D:response xmlns:lp1="DAV:">
<D:href>/dav/Quillbank/anna_pc/M%c3%bcller%20Akte.swf</D:href>
<D:propstat>
<D:prop>
<lp1:resourcetype/>
</D:prop>
<D:status>HTTP/1.1 200 OK</D:status>
</D:propstat>
</D:response>
<D:response xmlns:lp1="DAV:">
<D:href>/dav/Quillbank/anna_pc/kt1.swf</D:href>
<D:propstat>
<D:prop>
<lp1:resourcetype/>
</D:prop>
<D:status>HTTP/1.1 200 OK</D:status>
</D:propstat>
</D:response>
</D:multistatus>
)";

// A server that writes "d:" in lower case and absolute URLs as hrefs, with an empty
// resource type element for files.
constexpr const char* kLowerCaseAbsoluteAnswer =
    R"(<?xml version="1.0"?><d:multistatus xmlns:d="DAV:" xmlns:oc="http://owncloud.org/ns">)"
    R"(<d:response><d:href>https://cloud.example.org/remote.php/dav/files/anna/Quillbank/</d:href>)"
    R"(<d:propstat><d:prop><d:resourcetype><d:collection/></d:resourcetype></d:prop>)"
    R"(<d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>)"
    R"(<d:response><d:href>https://cloud.example.org/remote.php/dav/files/anna/Quillbank/b%C3%BCro/</d:href>)"
    R"(<d:propstat><d:prop><d:resourcetype><d:collection/></d:resourcetype></d:prop>)"
    R"(<d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>)"
    R"(<d:response><d:href>https://cloud.example.org/remote.php/dav/files/anna/Quillbank/kt2.swf</d:href>)"
    R"(<d:propstat><d:prop><d:resourcetype></d:resourcetype></d:prop>)"
    R"(<d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response></d:multistatus>)";

// One item as read: its href and its resource type text, compared as a pair.
struct Entry {
  std::string href;
  std::string type;
  bool operator==(const Entry&) const = default;
};

// Lets gtest print Entries in failure messages.
std::ostream& operator<<(std::ostream& out, const Entry& e) {
  return out << "{" << e.href << ", " << e.type << "}";
}

// Loads the text into a tResponseCollection and returns each item's href and Resourcetype(), in
// item order.
std::vector<Entry> Read(const std::string& text) {
  tResponseCollection items;
  items.LoadFromXML(text);
  std::vector<Entry> entries;
  for (int i = 0; i < items.Count(); ++i)
    entries.push_back({items[i].href, items[i].Resourcetype()});
  return entries;
}

struct ReadCase {
  std::string name;
  std::string text;
  std::vector<Entry> expected;
};

class ResponseReaderTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ResponseReaderTest, ReadsTheItems) {
  EXPECT_EQ(Read(GetParam().text), GetParam().expected);
}

// The rules these cases show: prefixes and letter case in element names are ignored, and a
// collection type reads as "<collection/>". An href nested in propstat is not taken. Only an
// escape with a lower-case x, hex digits and a closing semicolon is decoded. Attributes are
// dropped and blanks around values are cut. A responsedescription is not a response, and a
// response cut off before its end is dropped. Text without any response still gives one item: an
// empty one for empty text, or one with the lower-cased type text.
INSTANTIATE_TEST_SUITE_P(
    Table, ResponseReaderTest,
    ::testing::Values(
        ReadCase{"TwoUpperCasePrefixedResponses",
                 "<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/a/</D:href>"
                 "<D:propstat><D:prop><D:resourcetype><D:collection/></D:resourcetype>"
                 "</D:prop></D:propstat></D:response><D:response><D:href>/a/b.swf</D:href>"
                 "<D:propstat><D:prop><D:resourcetype/></D:prop></D:propstat></D:response>"
                 "</D:multistatus>",
                 {{"/a/", "<collection/>"}, {"/a/b.swf", ""}}},
        ReadCase{"Apache",
                 kApacheAnswer,
                 {{"/dav/Quillbank/anna_pc/", "<collection/>"},
                  {"/dav/Quillbank/anna_pc/M%c3%bcller%20Akte.swf", ""},
                  {"/dav/Quillbank/anna_pc/kt1.swf", ""}}},
        ReadCase{
            "LowerCasePrefixAbsoluteUrlsEmptyType",
            kLowerCaseAbsoluteAnswer,
            {{"https://cloud.example.org/remote.php/dav/files/anna/Quillbank/", "<collection/>"},
             {"https://cloud.example.org/remote.php/dav/files/anna/Quillbank/b%C3%BCro/",
              "<collection/>"},
             {"https://cloud.example.org/remote.php/dav/files/anna/Quillbank/kt2.swf", ""}}},
        ReadCase{"NoPrefixAndCapitalCollection",
                 "<multistatus><response><href>/x/</href><resourcetype><COLLECTION/>"
                 "</resourcetype></response></multistatus>",
                 {{"/x/", "<collection/>"}}},
        ReadCase{"HrefOutsideTheResponseIsNotTaken",
                 "<D:multistatus><D:response><D:propstat><D:href>/falsch</D:href>"
                 "</D:propstat></D:response></D:multistatus>",
                 {{"", ""}}},
        ReadCase{"EscapeReadsAndShortEscapeAtTheEndStays",
                 "<D:response><D:href>/&#x41;b&#x4</D:href></D:response>",
                 {{"/Ab&#x4", ""}}},
        ReadCase{"EscapeNeedsALowerCaseX",
                 "<D:response><D:href>/&#X41;b</D:href></D:response>",
                 {{"/&#X41;b", ""}}},
        ReadCase{"AttributesNeverReachAProperty",
                 "<D:response><D:href xml:lang=\"de\" id=\"7\">/mit</D:href></D:response>",
                 {{"/mit", ""}}},
        ReadCase{"BlanksAndLineBreaksAroundValuesRemoved",
                 "<D:response><D:href>\r\n   /wert \t\n</D:href></D:response>",
                 {{"/wert", ""}}},
        ReadCase{"ResponseDescriptionIsNoResponse",
                 "<D:multistatus><D:responsedescription>x</D:responsedescription>"
                 "<D:response><D:href>/r</D:href></D:response></D:multistatus>",
                 {{"/r", ""}}},
        ReadCase{"TruncatedAfterTheFirstResponse",
                 "<D:multistatus><D:response><D:href>/eins</D:href></D:response>"
                 "<D:response><D:href>/zw",
                 {{"/eins", ""}}},
        ReadCase{"NoResponseGivesOneItemFromTheWholeText",
                 "<?xml version=\"1.0\"?><lp1:resourcetype>Datei</lp1:resourcetype>",
                 {{"", "datei"}}},
        ReadCase{"EmptyText", "", {{"", ""}}}),
    [](const auto& param) { return param.param.name; });

// The DOCTYPE line is pushed onto ElementStack as "!DOCTYPE" and stays there after the read, while
// the type text is lower-cased as in the table.
TEST(XmlItemTest, DocumentTypeLineIsPushedAndNeverPopped) {
  TresponseCollectionItem item;
  item.LoadFromXML("<!DOCTYPE x [ ]>\n<resourcetype>Text</resourcetype>");
  EXPECT_EQ(item.ElementStack, std::vector<std::string>{"!DOCTYPE"});
  EXPECT_EQ(item.Resourcetype(), "text");
}

TEST(XmlItemTest, ElementNames) {
  // The element name comes from the class name between a leading T and a trailing CollectionItem;
  // "TOhneName" has no such ending and gives an empty string.
  EXPECT_EQ(TresponseCollectionItem().ElementName(), "response");
  EXPECT_EQ(XmlElementNameOf("TOhneName"), "");
  // A list's element name is its item name plus "-list", or "XML-list" when no class name is
  // given.
  EXPECT_EQ(tResponseCollection().ListElementName(), "XML-list");
  EXPECT_EQ(tResponseCollection("TresponseCollection").ListElementName(), "response-list");
}

// Every cut of the Apache answer is read without harm; whole responses before the cut stay.
TEST(XmlReaderRobustnessTest, EveryTruncationOfARealAnswer) {
  const std::string full = kApacheAnswer;
  // Every length from empty to the whole answer must read without failing and give at most three
  // items.
  for (size_t length = 0; length <= full.size(); ++length) {
    const auto entries = Read(full.substr(0, length));
    ASSERT_LE(entries.size(), 3u) << length;
  }
  // 13 is the length of "</D:response>", so the cut falls just after the first response and leaves
  // exactly one item.
  EXPECT_EQ(Read(full.substr(0, full.find("</D:response>") + 13)).size(), 1u);
}

TEST(XmlReaderRobustnessTest, HugeDocumentsStayLinear) {
  // Many unclosed property tags and many responses: no quadratic scan.
  std::string unclosed;
  // 200000 unclosed href tags with no response give one item, like any text without a response.
  for (int i = 0; i < 200000; ++i)
    unclosed += "<href>x";
  std::string many = "<D:multistatus>";
  // 20000 responses must all be read, in order.
  for (int i = 0; i < 20000; ++i)
    many += "<D:response><D:href>/kt" + std::to_string(i) +
            ".swf</D:href><D:resourcetype/></D:response>";
  many += "</D:multistatus>";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Read(unclosed).size(), 1u);
  const auto entries = Read(many);
  ASSERT_EQ(entries.size(), 20000u);
  EXPECT_EQ(entries.back().href, "/kt19999.swf");
  // The whole of both reads must finish within ten seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(XmlReaderRobustnessTest, EntitiesAndOddBytes) {
  // Entities other than the one escape form stay as they are; bytes are kept.
  const auto entries = Read(
      "<D:response><D:href>/a&amp;b&#65;c&#x;&#xZZ1\x01\xff</D:href>"
      "<D:resourcetype>&#x3C;D:collection/&#x3E;</D:resourcetype></D:response>");
  ASSERT_EQ(entries.size(), 1u);
  // The href keeps "&amp;", the decimal form, "&#x;", "&#xZZ1" and the raw control and high bytes
  // unchanged.
  EXPECT_EQ(entries[0].href, "/a&amp;b&#65;c&#x;&#xZZ1\x01\xff");
  EXPECT_EQ(entries[0].type, "<collection/>");
}

// ---- conversion by property type, and the writer ----

enum tFarbe { kRot, kGruen };

// A sample item with one property of each converter kind, each bound to a member by pointer; its
// element name comes out as "muster".
class TmusterCollectionItem : public TXMLCollectionItem {
 public:
  std::string ClassName() const override { return "TmusterCollectionItem"; }
  const tXmlProperties& Properties() const override {
    // Built once on first call and shared by every instance, so all items use one property table.
    static const tXmlProperties properties = {
        XmlString("Name", &TmusterCollectionItem::name),
        XmlInteger("Zahl", &TmusterCollectionItem::zahl),
        XmlInt64("Gross", &TmusterCollectionItem::gross),
        XmlChar("Zeichen", &TmusterCollectionItem::zeichen),
        XmlEnum("Farbe", &TmusterCollectionItem::farbe, {"kRot", "kGruen"}),
        XmlFloat("Wert", &TmusterCollectionItem::wert),
    };
    return properties;
  }
  std::string name;
  std::int32_t zahl = 0;
  std::int64_t gross = 0;
  char zeichen = 0;
  // Held as an int, but written and read as the enumerator names given to XmlEnum, matched by
  // position.
  int farbe = kRot;
  double wert = 0;
};

// An item with a nested collection of the items above.
class TmappeCollectionItem : public TXMLCollectionItem {
 public:
  // Made in the constructor, so a nested collection is always there to load into and to write.
  TmappeCollectionItem() : inhalt(std::make_unique<TXMLCollectionOf<TmusterCollectionItem>>()) {}
  std::string ClassName() const override { return "TmappeCollectionItem"; }
  const tXmlProperties& Properties() const override {
    static const tXmlProperties properties = {
        XmlString("Titel", &TmappeCollectionItem::titel),
        XmlNested("Inhalt", &TmappeCollectionItem::inhalt),
    };
    return properties;
  }
  std::string titel;
  std::unique_ptr<TXMLCollectionOf<TmusterCollectionItem>> inhalt;
};

TEST(XmlConversionTest, EachTypeConverts) {
  TXMLCollectionOf<TmusterCollectionItem> items;
  // The list element name is not checked here; each "muster" becomes an item. The value of Name is
  // trimmed and its escape decoded, Zeichen keeps only its first character, Farbe is matched by
  // enumerator name, and Wert accepts a dot or a comma as the decimal separator.
  items.LoadFromXML(
      "<liste><muster><Name> Anna &#x26; Bert </Name><zahl>-42</zahl><Gross>8589934592</Gross>"
      "<Zeichen>xyz</Zeichen><Farbe>kGruen</Farbe><Wert>2.5</Wert></muster>"
      "<muster><Wert>1,25</Wert></muster></liste>");
  ASSERT_EQ(items.Count(), 2);
  EXPECT_EQ(items[0].name, "Anna & Bert");
  EXPECT_EQ(items[0].zahl, -42);  // property names match without regard to case
  // 8589934592 is beyond 32 bits, so Gross needs the 64-bit converter.
  EXPECT_EQ(items[0].gross, 8589934592);
  EXPECT_EQ(items[0].zeichen, 'x');
  EXPECT_EQ(items[0].farbe, kGruen);
  EXPECT_EQ(items[0].wert, 2.5);
  EXPECT_EQ(items[1].wert, 1.25);
}

TEST(XmlConversionTest, ATextThatDoesNotConvertRaises) {
  // Not a number, 3000000000 above the int32 maximum of 2147483647, an unknown enumerator name and
  // a malformed float each throw EConvertError.
  for (const char* text :
       {"<muster><Zahl>zwölf</Zahl></muster>", "<muster><Zahl>3000000000</Zahl></muster>",
        "<muster><Farbe>kBlau</Farbe></muster>", "<muster><Wert>1.2.3</Wert></muster>"}) {
    TXMLCollectionOf<TmusterCollectionItem> items;
    EXPECT_THROW(items.LoadFromXML(text), EConvertError) << text;
  }
}

TEST(XmlWriterTest, ItemsAndListWithEscapes) {
  // From the given class name the list element becomes "muster-list".
  TXMLCollectionOf<TmusterCollectionItem> items("TmusterCollection");
  auto& item = static_cast<TmusterCollectionItem&>(items.Add());
  item.name = "Müller, A-1";
  item.zahl = 7;
  item.zeichen = 'q';
  item.farbe = kGruen;
  item.wert = 0.5;
  // The text starts with CRLF, lines are indented by two blanks, and the non-ASCII bytes and the
  // decimal point are written as hex escapes, one per byte. Members never set are still written
  // with their current values, as Gross shows.
  EXPECT_EQ(items.GetXML(),
            "\r\n<muster-list>\r\n  <muster>\r\n  <Name>M&#xC3;&#xBC;ller, A-1</Name>\r\n"
            "  <Zahl>7</Zahl>\r\n  <Gross>0</Gross>\r\n  <Zeichen>q</Zeichen>\r\n"
            "  <Farbe>kGruen</Farbe>\r\n  <Wert>0&#x2E;5</Wert>\r\n  </muster>\r\n"
            "</muster-list>\r\n");
  // What is written reads back the same.
  TXMLCollectionOf<TmusterCollectionItem> again;
  // Reading decodes the escapes, so name, enumerator and float come back unchanged.
  again.LoadFromXML(items.GetXML());
  ASSERT_EQ(again.Count(), 1);
  EXPECT_EQ(again[0].name, "Müller, A-1");
  EXPECT_EQ(again[0].farbe, kGruen);
  EXPECT_EQ(again[0].wert, 0.5);
}

TEST(XmlWriterTest, EscapeKeepsMarkupOnlyWhenAsked) {
  // Without the flag, <, =, ", / and > become hex escapes; with true the markup is left as it is.
  EXPECT_EQ(XmlEscape("<a b=\"c\"/>"), "&#x3C;a b&#x3D;&#x22;c&#x22;&#x2F;&#x3E;");
  EXPECT_EQ(XmlEscape("<a b=\"c\"/>", true), "<a b=\"c\"/>");
  // Unescaping undoes the escape, and a bare "&;" survives the round trip.
  EXPECT_EQ(XmlUnescape(XmlEscape("ä&;x")), "ä&;x");
}

TEST(XmlWriterTest, DocumentTypeWithANestedCollection) {
  TXMLCollectionOf<TmappeCollectionItem> mappen("TmappeCollection");
  // The document type declares the list as any number of items and each item by its properties in
  // declaration order. Each plain property is #PCDATA. A nested property is any number of its own
  // items, whose declarations follow.
  EXPECT_EQ(mappen.GetDTD(),
            "  <!DOCTYPE mappe-list [\r\n    <!ELEMENT mappe-list (mappe*) >\r\n"
            "    <!ELEMENT mappe (Titel,Inhalt) >\r\n    <!ELEMENT Titel (#PCDATA)>\r\n"
            "    <!ELEMENT Inhalt (muster*)>\r\n"
            "    <!ELEMENT muster (Name,Zahl,Gross,Zeichen,Farbe,Wert) >\r\n"
            "    <!ELEMENT Name (#PCDATA)>\r\n    <!ELEMENT Zahl (#PCDATA)>\r\n"
            "    <!ELEMENT Gross (#PCDATA)>\r\n    <!ELEMENT Zeichen (#PCDATA)>\r\n"
            "    <!ELEMENT Farbe (#PCDATA)>\r\n    <!ELEMENT Wert (#PCDATA)>\r\n  ]>\r\n");
}

TEST(XmlWriterTest, NestedCollectionsWriteAndRead) {
  TXMLCollectionOf<TmappeCollectionItem> mappen;
  auto& mappe = static_cast<TmappeCollectionItem&>(mappen.Add());
  mappe.titel = "Briefe";
  static_cast<TmusterCollectionItem&>(mappe.inhalt->Add()).zahl = 1;
  static_cast<TmusterCollectionItem&>(mappe.inhalt->Add()).zahl = 2;
  const std::string xml = mappen.GetXML();
  // The nested collection is written inside its property element, with a blank line before its
  // first item.
  EXPECT_NE(xml.find("  <Inhalt>\r\n\r\n  <muster>\r\n"), std::string::npos);

  TXMLCollectionOf<TmappeCollectionItem> again;
  again.LoadFromXML(xml);
  ASSERT_EQ(again.Count(), 1);
  EXPECT_EQ(again[0].titel, "Briefe");
  ASSERT_EQ(again[0].inhalt->Count(), 2);
  EXPECT_EQ((*again[0].inhalt)[1].zahl, 2);
}

TEST(XmlWriterTest, NoItemClassRaisesForTheDocumentType) {
  // With no item class, GetDTD throws EXMLException with this message.
  TXMLCollection none(nullptr);
  try {
    (void)none.GetDTD();
    // Reached only if GetDTD threw nothing.
    FAIL();
  } catch (const EXMLException& e) {
    EXPECT_STREQ(e.what(), "Collection Item must descend from TXMLCollectionItemClass");
  }
}

}  // namespace
}  // namespace qb
