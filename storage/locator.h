#pragma once
// The server locator: the provider's HTTP endpoint that names the FTP server of a login
// id. The question is "http://" + locator host + "/?UID=" + login id; the answer is one
// line of fields separated by ":":
//   host : number : status [: banner]
// (host of the FTP server; a number the callers keep; the answer is valid when the status
// is below 400; a banner value of 0, or none, means the banner is shown).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace qb {

struct tLocatorAnswer {
  std::string host;
  std::int32_t number = 0;  // field 2
  std::int32_t status = 0;  // field 3
  bool banner = true;
  bool valid = false;  // status < 400
};

// Reads an answer. Fields are trimmed of blanks and control characters. Nothing when the
// host is empty or holds blanks or control characters, or when field 2, 3 or a present
// field 4 is not a decimal whole number of 32 bits; an empty field 4 counts as absent.
std::optional<tLocatorAnswer> ParseLocatorAnswer(std::string_view text);

// "http://" + host + "/?UID=" + login id (appended as it is).
std::string LocatorUrl(const std::string& locatorHost, const std::string& loginId);

// The text that names a locator host in the log: host + " liefert AWS:".
std::string LocatorReportText(const std::string& locatorHost);

// Up to `limit` characters of an answer for a log line, cut at a character boundary, with
// line breaks and other control characters as blanks and trailing blanks removed.
std::string LocatorLogText(std::string_view answer, std::size_t limit = std::string::npos);

// Answers longer than this are not locator answers; a request keeps no more of them.
inline constexpr std::size_t kMaxLocatorAnswer = 4096;

// An output stream that keeps the first `limit` bytes written to it and counts the rest,
// so that an endless answer costs no memory.
class tBoundedTextStream : public std::ostream {
 public:
  explicit tBoundedTextStream(std::size_t limit = kMaxLocatorAnswer);
  const std::string& Text() const { return buffer_.text; }
  // More was written than kept.
  bool Overflowed() const { return buffer_.overflowed; }
  void Clear();

 private:
  struct tBuffer : std::streambuf {
    std::string text;
    std::size_t limit = 0;
    bool overflowed = false;
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* data, std::streamsize count) override;
  };
  tBuffer buffer_;
};

}  // namespace qb
