// The account file: a header of the version and sub-version the first input bytes choose,
// then the input as the body, scrambled as the program writes it (or, when the first byte
// says so, the input as the whole file).

#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/fuzz_support.h"
#include "model/record_stream_memory.h"
#include "storage/account_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = qb::fuzz::ScratchFile("quillbank.ftd");
  qb::fuzz::tInput input(data, size);
  const std::uint8_t form = input.Byte();
  if (form & 0x80) {
    qb::fuzz::WriteWholeFile(path, input.Rest());
  } else {
    qb::ACS_TACMemoryStream file;
    file.FileType = 31;
    file.Version = (form & 0x40) ? 100 : 101;
    file.SubVersion = form & 1;
    file.Scrambled = (form & 0x20) == 0;
    std::uint8_t next = input.Byte();
    file.RandomSource = [&next] { return next++; };
    file.WriteHeader();
    file.WriteBuffer(input.Rest());
    qb::fuzz::WriteWholeFile(path, file.Memory());
  }
  qb::tAccountData account;
  (void)qb::LoadAccountFile(path, account, nullptr);
  return 0;
}
