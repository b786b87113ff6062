// What an FTP server says on the control connection: fed to the reply reader in pieces of
// the sizes the first input bytes choose, and every reply read as PASV, EPSV, PWD and SIZE
// replies.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "storage/ftp_reply.h"

namespace {

void ReadReply(const qb::tFtpReply& reply) {
  (void)qb::ReplyCode(reply.lastLine);
  (void)qb::ParsePassiveReply(reply.lastLine);
  (void)qb::ParseExtendedPassiveReply(reply.lastLine);
  (void)qb::ParseFolderReply(reply.lastLine);
  (void)qb::ParseSizeReply(reply.lastLine);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qb::fuzz::tInput input(data, size);
  std::uint8_t pieces[4];
  for (std::uint8_t& piece : pieces)
    piece = input.Byte();
  const std::string bytes = input.RestText();
  qb::tFtpReplyReader reader;
  std::size_t at = 0;
  for (int i = 0; at < bytes.size(); ++i) {
    const std::size_t piece = 1 + pieces[i % 4];
    reader.Feed(std::string_view(bytes).substr(at, piece));
    at += piece;
    while (reader.HasReply())
      ReadReply(reader.Take());
  }
  // Each line on its own as well, as the parsers meet lines the reader cut.
  std::size_t start = 0;
  while (start <= bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    ReadReply({qb::ReplyCode(bytes.substr(start, end - start)).value_or(0),
               bytes.substr(start, end - start)});
    start = end + 1;
  }
  return 0;
}
