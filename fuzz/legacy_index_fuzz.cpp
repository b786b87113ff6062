// The older index: a current-form header of version 2 with the sub-version the first
// input byte chooses (0..4), then the input as the body; encrypted and read from a file as
// the program reads an index.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/index_file.h"
#include "engine/model_roots.h"
#include "fuzz/fuzz_support.h"
#include "model/record_stream_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = qb::fuzz::ScratchFile("legacy.fdx");
  qb::fuzz::tInput input(data, size);
  qb::ACS_TACMemoryStream plain;
  plain.FileType = qb::kIndexFileType;
  plain.Version = 2;
  plain.SubVersion = input.Byte() % 5;
  plain.WriteHeader();
  const auto body = input.Rest();
  plain.WriteBuffer(body);
  qb::fuzz::WriteWholeFile(path, qb::fuzz::Encrypt(plain.Memory()));
  qb::tModelRoots roots;
  roots.CreateFresh();
  qb::tIndexFigures figures;
  (void)qb::ReadIndexFile(path, qb::fuzz::kKeyCheck, *roots.versions, *roots.rules, figures);
  return 0;
}
