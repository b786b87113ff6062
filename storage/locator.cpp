/*
 * Reads the locator's one-line answer and builds the texts around it. ParseLocatorAnswer splits at
 * no more than three colons and converts the fields, and LocatorLogText fits an answer to a log
 * line. tBoundedTextStream's buffer keeps the first limit bytes written and only flags the rest.
 */
#include "storage/locator.h"
#include "platform/text.h"

#include <algorithm>
#include <vector>

namespace qb {
namespace {

// Blanks and control characters are trimmed, as the answer's fields are read.
bool IsBlank(char c) {
  return static_cast<unsigned char>(c) <= 0x20;
}

std::optional<std::int32_t> Number(std::string_view text) {
  return ParseInteger<std::int32_t>(Trim(text), true);
}

}  // namespace

std::optional<tLocatorAnswer> ParseLocatorAnswer(std::string_view text) {
  // Host, number, status, and the rest as the fourth field.
  std::vector<std::string_view> fields;
  // "h:1:200:0:x" gives "h", "1", "200" and "0:x"; "h:1:200" stops at three fields; "h:1" has only
  // two and is refused.
  for (int i = 0; i < 3; ++i) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) {
      fields.push_back(text);
      text = {};
      break;
    }
    fields.push_back(text.substr(0, colon));
    text.remove_prefix(colon + 1);
    if (i == 2) fields.push_back(text);
  }
  if (fields.size() < 3) return std::nullopt;

  tLocatorAnswer answer;
  const std::string_view host = Trim(fields[0]);
  if (host.empty()) return std::nullopt;
  for (char c : host)
    if (IsBlank(c) || c == 0x7F) return std::nullopt;
  answer.host = std::string(host);
  const auto number = Number(fields[1]);
  const auto status = Number(fields[2]);
  if (!number || !status) return std::nullopt;
  answer.number = *number;
  answer.status = *status;
  answer.valid = *status < 400;
  if (fields.size() == 4 && !Trim(fields[3]).empty()) {
    const auto banner = Number(fields[3]);
    if (!banner) return std::nullopt;
    // Any value other than 0, such as "5", hides the banner; an absent or blank field 4 leaves it
    // shown.
    answer.banner = *banner == 0;
  }
  return answer;
}

std::string LocatorUrl(const std::string& locatorHost, const std::string& loginId) {
  return "http://" + locatorHost + "/?UID=" + loginId;
}

std::string LocatorReportText(const std::string& locatorHost) {
  return locatorHost + " liefert AWS:";
}

std::string LocatorLogText(std::string_view answer, std::size_t limit) {
  if (answer.size() > limit) {
    std::size_t cut = limit;
    // Not inside a UTF-8 sequence: back up over continuation bytes.
    while (cut > 0 && (static_cast<unsigned char>(answer[cut]) & 0xC0) == 0x80)
      --cut;
    answer = answer.substr(0, cut);
  }
  std::string text(answer);
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  while (!text.empty() && text.back() == ' ')
    text.pop_back();
  return text;
}

// ---- tBoundedTextStream ----

tBoundedTextStream::tBoundedTextStream(std::size_t limit) : std::ostream(nullptr) {
  buffer_.limit = limit;
  // buffer_ is built only after the ostream base, so it is attached here. rdbuf also clears the
  // badbit left by the null buffer.
  rdbuf(&buffer_);
}

void tBoundedTextStream::Clear() {
  buffer_.text.clear();
  buffer_.overflowed = false;
  clear();
}

tBoundedTextStream::tBuffer::int_type tBoundedTextStream::tBuffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char byte = traits_type::to_char_type(c);
  xsputn(&byte, 1);
  return c;
}

std::streamsize tBoundedTextStream::tBuffer::xsputn(const char* data, std::streamsize count) {
  const std::size_t room = limit > text.size() ? limit - text.size() : 0;
  const std::size_t size = static_cast<std::size_t>(count);
  text.append(data, std::min(room, size));
  if (size > room) overflowed = true;
  // Reporting the whole count keeps the stream from failing. For example, with limit 4, "abc" kept
  // and "xyz" written, only "x" is appended and overflowed is set.
  return count;
}

}  // namespace qb
