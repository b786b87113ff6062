#pragma once
// Reading what an FTP server says: the replies on the control connection, cut into lines
// and gathered into (possibly multi-line) replies, and the few reply texts whose contents
// the client uses (the passive address, the folder of PWD, the size of SIZE).
//
// Everything here reads bytes from the network and takes nothing on trust: lines are cut
// at a fixed length, numbers are checked for their range, and text that does not fit the
// expected form gives no value instead of a wrong one.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace qb {

// One complete reply: its three-digit code and its last line (the whole reply when it has
// one line), without the line end.
struct tFtpReply {
  int code = 0;
  std::string lastLine;
};

// Gathers the bytes of the control connection into replies.
//
// A line is cut at line feed (a carriage return before it is dropped). Lines that do not
// begin with three digits are skipped. A line whose code is followed by "-" begins a
// multi-line reply; it ends with the first line that begins with the same code followed by
// anything but "-" (the lines between may say anything). Any other line with a code is a
// reply of its own. Lines longer than kMaxLine are cut to that length.
class tFtpReplyReader {
 public:
  static constexpr std::size_t kMaxLine = 4096;

  // Adds received bytes; completed replies are queued.
  void Feed(std::string_view bytes);
  bool HasReply() const { return !replies_.empty(); }
  // The oldest complete reply (HasReply() must be true).
  tFtpReply Take();
  // Forgets everything not yet taken, including a partly received line.
  void Clear();

 private:
  void Line(std::string_view line);

  std::string partial_;
  bool overlong_ = false;  // the current line passed kMaxLine; the rest is dropped
  int multiLineCode_ = 0;  // code of the multi-line reply being read, 0 when none
  std::deque<tFtpReply> replies_;
};

// The code of a reply line: the value of its first three characters when they are digits.
std::optional<int> ReplyCode(std::string_view line);

struct tPassiveAddress {
  std::array<std::uint8_t, 4> ip{};
  std::uint16_t port = 0;
};

// The address of a "227" reply: the text after the first "(" up to the next ")" must hold
// six numbers from 0 to 255 separated by ","; the first four are the IPv4 address, the
// last two the port (p1 * 256 + p2). Nothing when the text is not of that form.
std::optional<tPassiveAddress> ParsePassiveReply(std::string_view line);

// The port of a "229" reply: "(" + d + d + d + port + d + ")" with any delimiter d, as in
// "229 Entering Extended Passive Mode (|||6446|)". Nothing when the text is not of that form.
std::optional<std::uint16_t> ParseExtendedPassiveReply(std::string_view line);

// The folder of a "257" reply: the text between the first quote and its closing quote, a
// doubled quote inside standing for one. Without quotes, the first word after the code.
std::optional<std::string> ParseFolderReply(std::string_view line);

// The size of a "213" reply: the decimal number after the code (blanks around it allowed).
std::optional<std::int64_t> ParseSizeReply(std::string_view line);

}  // namespace qb
