// A stored object: the input is the compressed stream, encrypted under the fuzz key check
// and restored in one pass as a restore does.

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "engine/payload_codec.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = qb::fuzz::ScratchFile("kt1.swf");
  static const int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  qb::fuzz::WriteWholeFile(path, qb::fuzz::Encrypt(std::span(data, size)));
  std::string md5;
  (void)qb::RestoreObjectInto(qb::fuzz::kKeyCheck, path, sink, "/dev/null", md5);
  return 0;
}
