// The server locator's answer and the texts around it.

#include "storage/locator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qb {
namespace {

TEST(ParseLocatorAnswer, ReadsTheFields) {
  struct Case {
    std::string text;
    std::string host;
    std::int32_t number;
    bool banner;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"ftp3.example:21:200", "ftp3.example", 21, true, true},  // three fields: banner shown
      {"ftp3.example:21:200:0", "ftp3.example", 21, true, true},
      {"ftp3.example:21:200:1", "ftp3.example", 21, false, true},
      {"ftp3.example:21:200:-7", "ftp3.example", 21, false, true},
      {"ftp3.example:21:399", "ftp3.example", 21, true, true},
      {"ftp3.example:21:400", "ftp3.example", 21, true, false},
      {"ftp3.example:21:503:0", "ftp3.example", 21, true, false},
      {"  ftp3.example \t: 7 : 200 : 0 \r\n", "ftp3.example", 7, true, true},  // blanks
      {"ftp3.example:21:200\n", "ftp3.example", 21, true, true},               // a file's line end
      {"ftp3.example:21:200:", "ftp3.example", 21, true, true},  // an empty fourth field
      {"ftp3.example:+21:200", "ftp3.example", 21, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto answer = ParseLocatorAnswer(c.text);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->host, c.host);
    EXPECT_EQ(answer->number, c.number);
    EXPECT_EQ(answer->banner, c.banner);
    EXPECT_EQ(answer->valid, c.valid);
  }
}

TEST(ParseLocatorAnswer, RefusesWhatIsNoAnswer) {
  const std::vector<std::string> broken = {
      "",
      ":21:200",                     // empty host
      "   :21:200",                  // blank host
      "ftp3 example:21:200",         // a blank inside the host
      "ftp3.example:21",             // no status
      "ftp3.example",                // one field
      "ftp3.example:abc:200",        // field 2 not a number
      "ftp3.example:21:ok",          // field 3 not a number
      "ftp3.example:21:200:ja",      // field 4 not a number
      "ftp3.example:21:200:0:mehr",  // more than four fields
      "ftp3.example:21:0x1F",
      "ftp3.example:99999999999:200",  // beyond 32 bits
      "<html><body>Wartungsarbeiten</body></html>",
  };
  for (const std::string& text : broken)
    EXPECT_FALSE(ParseLocatorAnswer(text)) << text;
}

TEST(Locator, UrlAndLogTexts) {
  EXPECT_EQ(LocatorUrl("locator1.example:8080", "kroft42"),
            "http://locator1.example:8080/?UID=kroft42");
  EXPECT_EQ(LocatorReportText("locator1.example"), "locator1.example liefert AWS:");
  EXPECT_EQ(LocatorLogText("ftp3.example:21:200\r\n"), "ftp3.example:21:200");
  EXPECT_EQ(LocatorLogText("a\nb\tc"), "a b c");
  EXPECT_EQ(LocatorLogText(std::string(60, 'x'), 50), std::string(50, 'x'));
  // Cut at a character boundary: "ü" takes two bytes, the 50th byte would split it.
  EXPECT_EQ(LocatorLogText(std::string(49, 'x') + "ü", 50), std::string(49, 'x'));
}

TEST(Locator, TheAnswerStreamKeepsOnlyTheBeginning) {
  tBoundedTextStream stream(10);
  stream << "12345";
  EXPECT_EQ(stream.Text(), "12345");
  EXPECT_FALSE(stream.Overflowed());
  stream << std::string(1000000, 'y');
  EXPECT_TRUE(stream.good());
  EXPECT_EQ(stream.Text(), "12345yyyyy");
  EXPECT_TRUE(stream.Overflowed());
  stream.Clear();
  EXPECT_EQ(stream.Text(), "");
  EXPECT_FALSE(stream.Overflowed());
}

}  // namespace
}  // namespace qb
