// A multi-status answer as every WebDAV listing mode and the file stamp read it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "storage/connection_webdav.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qb::fuzz::tInput input(data, size);
  const std::uint8_t choice = input.Byte();
  const std::string answer = input.RestText();
  static const char* const kBases[] = {"http://127.0.0.1:8080/dav/user/", "https://h/",
                                       "http://h/a%20b"};
  static const qb::tListMode kModes[] = {qb::kListAll, qb::kListFolders, qb::kListFiles,
                                         qb::kListObjects};
  std::vector<std::string> output;
  qb::ReadFolderListing(answer, kBases[choice % 3], "/backup/set", kModes[(choice / 3) % 4],
                        output);
  // The same answer text is also read as a file stamp, apart from the listing.
  qb::tRemoteStamp stamp;
  (void)qb::ReadFileStamp(answer, stamp);
  return 0;
}
