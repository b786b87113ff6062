// The picture database: the input is what the file decompresses to (compressed here as
// the skin tool does), or, when the first byte says so, the file itself; every picture is
// looked up.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/payload_codec.h"
#include "fuzz/fuzz_support.h"
#include "shell/core/cheap_pic_db.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qb::fuzz::tInput input(data, size);
  const bool raw = input.Byte() & 1;
  std::vector<std::uint8_t> file;
  if (raw)
    file.assign(input.Rest().begin(), input.Rest().end());
  else
    file = qb::CompressInMemory(input.Rest());
  qb::tCheapPicDB db;
  std::string error;
  if (!db.OpenBytes(file, error)) return 0;
  for (int i = 0; i < qb::kCheapPicSlots; ++i)
    (void)db.Picture(i, error);
  std::string bmpError;
  (void)qb::CheckBmp(input.Rest(), bmpError);
  return 0;
}
