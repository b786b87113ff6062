// The index as the program reads it: the input is the plain record stream (header
// included), encrypted under the fuzz key check and read from a file.

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/index_file.h"
#include "engine/model_roots.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = qb::fuzz::ScratchFile("index.fdx");
  qb::fuzz::WriteWholeFile(path, qb::fuzz::Encrypt(std::span(data, size)));
  qb::tModelRoots roots;
  roots.CreateFresh();
  qb::tIndexFigures figures;
  (void)qb::ReadIndexFile(path, qb::fuzz::kKeyCheck, *roots.versions, *roots.rules, figures);
  return 0;
}
