#pragma once
// Small helpers for the ASCII text the program reads from files and servers: protocol
// words, header, setting and property names, numbers with blanks around them. Names the
// user sees compare by the rules of platform/name_policy.h instead.

#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace qb {

constexpr char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    c = AsciiLower(c);
  return lower;
}

// The value of a hexadecimal digit; -1 for any other character.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends the byte as two upper-case hexadecimal digits.
inline void AppendHexByte(std::string& out, unsigned char byte) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 15];
}

// The whole text as a decimal integer of type T: an optional "-" (and, when allowed, "+"),
// then digits only, no blanks; nothing when it is not one or does not fit.
template <typename T>
std::optional<T> ParseInteger(std::string_view text, bool plusAllowed = false) {
  if (plusAllowed && !text.empty() && text.front() == '+') text.remove_prefix(1);
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Equal without regard to ASCII case.
constexpr bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

// `text` begins with `prefix`, without regard to ASCII case.
constexpr bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// Without leading and trailing blanks and other control characters (up to and with ' ').
constexpr std::string_view Trim(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
    text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
    text.remove_suffix(1);
  return text;
}

// A control character: a byte below 0x20, or 0x7F. Bytes from 0x80 on belong to UTF-8
// characters and are none.
constexpr bool IsControlByte(char c) {
  return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
}

constexpr bool HasControlCharacters(std::string_view text) {
  for (const char c : text)
    if (IsControlByte(c)) return true;
  return false;
}

// The text with every control character written as "\x" and two upper-case hexadecimal
// digits (a line feed as "\x0A", the escape character as "\x1B"), so that a name cannot
// begin a line of its own in a log or send a terminal its commands. Everything else, UTF-8
// included, stays as it is. With `keepLineFeeds` a line feed stays a line feed (for texts
// made of lines, such as message texts).
std::string EscapeControlCharacters(std::string_view text, bool keepLineFeeds = false);

// At most `limit` bytes of the text, cut before a UTF-8 character that would not fit whole.
std::string_view CutAtCharacter(std::string_view text, std::size_t limit);

// An address ("scheme://user:password@host:port/path", or the same without a scheme) without
// its user part: everything up to the last "@" before the path is left out, so that the
// address can be logged or shown. An address without one stays as it is.
std::string WithoutCredentials(std::string_view address);

// Without leading and trailing blanks and tabs only (protocol lines keep other characters).
constexpr std::string_view TrimSpacesAndTabs(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  return text;
}

}  // namespace qb
