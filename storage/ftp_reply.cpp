/*
 * Implements the reply reader and the reply parsers declared in the header. Feed cuts the received
 * bytes into lines and hands each finished line to Line, which follows the multi-line state and
 * queues complete replies for Take. The parse functions each read one reply line and pull out the
 * passive address, the extended passive port, the folder of PWD or the number of SIZE. Number is
 * the shared check that a field holds only digits and stays within a limit.
 */
#include "storage/ftp_reply.h"
#include "platform/text.h"

namespace qb {

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// A decimal number of digits only (blanks around it allowed) no larger than `max`.
std::optional<std::int64_t> Number(std::string_view text, std::int64_t max) {
  text = TrimSpacesAndTabs(text);
  if (text.empty()) return std::nullopt;
  // Only digits pass, so a sign, an inner blank or a decimal point gives no value.
  for (char c : text)
    if (!IsDigit(c)) return std::nullopt;
  const auto value = ParseInteger<std::int64_t>(text);
  if (!value || *value > max) return std::nullopt;
  return value;
}

}  // namespace

std::optional<int> ReplyCode(std::string_view line) {
  if (line.size() < 3 || !IsDigit(line[0]) || !IsDigit(line[1]) || !IsDigit(line[2]))
    return std::nullopt;
  return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

void tFtpReplyReader::Feed(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, end);
    if (!overlong_) {
      // Room left before kMaxLine; for example, 4090 held bytes and a 10-byte piece append 6 and
      // mark the line overlong, and later pieces of that line are dropped until its line feed.
      const std::size_t room = kMaxLine - partial_.size();
      if (piece.size() > room) {
        partial_.append(piece.substr(0, room));
        overlong_ = true;
      } else {
        partial_.append(piece);
      }
    }
    if (end == std::string_view::npos) return;
    // A moved-from string has an unspecified state, so the clear is needed before the next line
    // collects.
    std::string line = std::move(partial_);
    partial_.clear();
    overlong_ = false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    Line(line);
    bytes.remove_prefix(end + 1);
  }
}

void tFtpReplyReader::Line(std::string_view line) {
  const std::optional<int> code = ReplyCode(line);
  // The "-" must sit right after the three digits; "123" alone or "123 x" is a one-line reply.
  const bool continued = line.size() > 3 && line[3] == '-';
  if (multiLineCode_ != 0) {
    // Inside a multi-line reply only its own code followed by something else ends it.
    if (code == multiLineCode_ && !continued) {
      replies_.push_back({*code, std::string(line)});
      multiLineCode_ = 0;
    }
    return;
  }
  if (!code) return;
  if (continued) {
    multiLineCode_ = *code;
    return;
  }
  replies_.push_back({*code, std::string(line)});
}

tFtpReply tFtpReplyReader::Take() {
  tFtpReply reply = std::move(replies_.front());
  replies_.pop_front();
  return reply;
}

void tFtpReplyReader::Clear() {
  partial_.clear();
  overlong_ = false;
  multiLineCode_ = 0;
  replies_.clear();
}

std::optional<tPassiveAddress> ParsePassiveReply(std::string_view line) {
  const std::size_t open = line.find('(');
  if (open == std::string_view::npos) return std::nullopt;
  const std::size_t close = line.find(')', open + 1);
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view inner = line.substr(open + 1, close - open - 1);
  std::array<std::int64_t, 6> numbers{};
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const std::size_t comma = inner.find(',');
    const bool last = i + 1 == numbers.size();
    // Every field but the sixth needs a comma after it and the sixth none, so five or seven fields
    // are rejected.
    if (last != (comma == std::string_view::npos)) return std::nullopt;
    const std::optional<std::int64_t> number = Number(inner.substr(0, comma), 255);
    if (!number) return std::nullopt;
    numbers[i] = *number;
    if (!last) inner.remove_prefix(comma + 1);
  }
  tPassiveAddress address;
  for (std::size_t i = 0; i < 4; ++i)
    address.ip[i] = static_cast<std::uint8_t>(numbers[i]);
  // Two bytes of the port, high first: "25,22" gives 25 * 256 + 22 = 6422.
  address.port = static_cast<std::uint16_t>(numbers[4] * 256 + numbers[5]);
  return address;
}

std::optional<std::uint16_t> ParseExtendedPassiveReply(std::string_view line) {
  const std::size_t open = line.find('(');
  if (open == std::string_view::npos) return std::nullopt;
  const std::size_t close = line.find(')', open);
  // Fewer than five characters inside cannot hold three delimiters, a digit and a closing
  // delimiter, and the check also keeps front() from reading an empty view.
  if (close == std::string_view::npos || close - open < 6) return std::nullopt;
  const std::string_view inside = line.substr(open + 1, close - open - 1);
  const char d = inside.front();
  if (inside.size() < 5 || inside[1] != d || inside[2] != d || inside.back() != d)
    return std::nullopt;
  // The port lies between the third delimiter and the last: "|||6446|" gives substr(3, 4) =
  // "6446".
  const auto port = ParseInteger<int>(inside.substr(3, inside.size() - 4));
  if (!port || *port < 1 || *port > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(*port);
}

std::optional<std::string> ParseFolderReply(std::string_view line) {
  if (line.size() < 4) return std::nullopt;
  // Skips the three digits and the character after them.
  std::string_view text = line.substr(4);
  const std::size_t quote = text.find('"');
  if (quote == std::string_view::npos) {
    text = TrimSpacesAndTabs(text);
    const std::string_view word = text.substr(0, text.find(' '));
    if (word.empty()) return std::nullopt;
    return std::string(word);
  }
  std::string folder;
  for (std::size_t i = quote + 1; i < text.size(); ++i) {
    if (text[i] != '"') {
      folder.push_back(text[i]);
    } else if (i + 1 < text.size() && text[i + 1] == '"') {
      folder.push_back('"');
      ++i;
    } else {
      return folder;
    }
  }
  return std::nullopt;  // no closing quote
}

std::optional<std::int64_t> ParseSizeReply(std::string_view line) {
  if (line.size() < 4) return std::nullopt;
  return Number(line.substr(4), INT64_MAX);
}

}  // namespace qb
