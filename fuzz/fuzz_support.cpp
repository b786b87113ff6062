/*
 * Services for the fuzz targets. ScratchFile places files in one temporary folder per process, and
 * WriteWholeFile writes input bytes there, aborting on any error. Encrypt enciphers bytes with the
 * key derived from kKeyCheck.
 */
#include "fuzz/fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "engine/chain_cipher.h"
#include "engine/key_chain.h"

namespace qb::fuzz {

std::string ScratchFile(const std::string& name) {
  // Computed once per process; the process id in the name keeps fuzzers running in parallel apart,
  // and an empty TMPDIR falls back to /tmp.
  static const std::string folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string path =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/quillbank-fuzz-" + std::to_string(::getpid());
    std::filesystem::create_directories(path);
    return path;
  }();
  return folder + "/" + name;
}

void WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes) {
  // Truncates any earlier content; only the owner may read or write.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::perror(path.c_str());
    std::abort();
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // Loops over short writes; a write of 0 or an error aborts the run.
    if (n <= 0) {
      std::perror(path.c_str());
      std::abort();
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

std::vector<std::uint8_t> Encrypt(std::span<const std::uint8_t> plain) {
  // The cipher writes exactly as many bytes as it reads.
  std::vector<std::uint8_t> out(plain.size());
  const tCipherKey key = CipherKeyFromKeyCheck(kKeyCheck);
  tChainCipher cipher(key.Span(), tCipherDirection::Encrypt);
  cipher.Final(plain, out);
  return out;
}

}  // namespace qb::fuzz
