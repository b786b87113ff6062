// The text helpers that make names and addresses safe to show: control characters
// escaped, cuts at character boundaries, addresses without their credentials.

#include "platform/text.h"

#include <gtest/gtest.h>

#include <string>

namespace qb {
namespace {

struct TextCase {
  std::string in;
  std::string out;
};

TEST(EscapeControlCharactersTest, EscapesBelowBlankAndDeleteOnly) {
  const TextCase cases[] = {
      {"/home/anna/brief.doc", "/home/anna/brief.doc"},
      {"a\nb", "a\\x0Ab"},
      {"\r\n", "\\x0D\\x0A"},
      {"\x1b[31mrot", "\\x1B[31mrot"},
      {std::string("\0\x1f\x7f ~", 5), "\\x00\\x1F\\x7F ~"},
      {"Grüße €𝄞 \xff\xfe", "Grüße €𝄞 \xff\xfe"},  // bytes from 0x80 on stay
      {"C:\\x0A", "C:\\x0A"},                      // a backslash stays as it is
  };
  for (const TextCase& c : cases)
    EXPECT_EQ(EscapeControlCharacters(c.in), c.out) << c.in;
  EXPECT_EQ(EscapeControlCharacters("Zeile 1\nZeile 2\x1b", true), "Zeile 1\nZeile 2\\x1B");
  EXPECT_TRUE(HasControlCharacters("a\tb"));
  EXPECT_FALSE(HasControlCharacters("äöü ~"));
}

TEST(CutAtCharacterTest, NeverSplitsAUtf8Character) {
  EXPECT_EQ(CutAtCharacter("abc", 5), "abc");
  EXPECT_EQ(CutAtCharacter("abc", 2), "ab");
  EXPECT_EQ(CutAtCharacter("aä", 2), "a");   // "ä" is two bytes
  EXPECT_EQ(CutAtCharacter("a€x", 3), "a");  // "€" is three
  EXPECT_EQ(CutAtCharacter("a𝄞x", 4), "a");  // four
  EXPECT_EQ(CutAtCharacter("a𝄞x", 5), "a𝄞");
  EXPECT_EQ(CutAtCharacter("\x80\x80\x80\x80\x80", 4), "\x80\x80\x80\x80");  // not UTF-8
}

TEST(WithoutCredentialsTest, DropsTheUserPartOnly) {
  const TextCase cases[] = {
      {"https://anna:geheim@dav.example.org/dav/", "https://dav.example.org/dav/"},
      {"http://anna@dav.example.org:8080", "http://dav.example.org:8080"},
      {"https://a:b@c@dav.example.org/x", "https://dav.example.org/x"},
      {"anna:geheim@ftp.example.org:2121/root", "ftp.example.org:2121/root"},
      {"https://cloud.example.org/remote.php/dav/files/anna@example.org/",
       "https://cloud.example.org/remote.php/dav/files/anna@example.org/"},
      {"https://dav.example.org/?a=b@c", "https://dav.example.org/?a=b@c"},
      {"ftp.example.org", "ftp.example.org"},
      {"", ""},
  };
  for (const TextCase& c : cases)
    EXPECT_EQ(WithoutCredentials(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace qb
