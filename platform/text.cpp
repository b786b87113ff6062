#include "platform/text.h"

namespace qb {

std::string EscapeControlCharacters(std::string_view text, bool keepLineFeeds) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (!IsControlByte(c) || (keepLineFeeds && c == '\n')) {
      out.push_back(c);
      continue;
    }
    out += "\\x";
    AppendHexByte(out, static_cast<unsigned char>(c));
  }
  return out;
}

std::string WithoutCredentials(std::string_view address) {
  const std::size_t scheme = address.find("://");
  const std::size_t start = scheme == std::string_view::npos ? 0 : scheme + 3;
  std::size_t end = address.find_first_of("/?#", start);
  if (end == std::string_view::npos) end = address.size();
  const std::size_t at = address.substr(0, end).rfind('@');
  if (at == std::string_view::npos || at < start) return std::string(address);
  return std::string(address.substr(0, start)) + std::string(address.substr(at + 1));
}

std::string_view CutAtCharacter(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t cut = limit;
  // Continuation bytes (10xxxxxx) belong to the character before; a character has at most
  // three of them.
  for (int back = 0; back < 3 && cut > 0; ++back) {
    if ((static_cast<unsigned char>(text[cut]) & 0xC0) != 0x80) break;
    --cut;
  }
  if ((static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) cut = limit;  // not UTF-8
  return text.substr(0, cut);
}

}  // namespace qb
