// The update server's description of the newest build, and the local version file, as the
// update check reads them (the request answered with the input; the settings in a file of
// the scratch folder).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>

#include "fuzz/fuzz_support.h"
#include "shell/core/update_check.h"

namespace {

class tAnswer : public qb::tUpdateHttp {
 public:
  explicit tAnswer(const std::string& body) : body_(body) {}
  bool Available() override { return true; }
  std::int32_t Get(const std::string&, std::ostream& out, const qb::tUpdateProgress&) override {
    out << body_;
    return 200;
  }

 private:
  const std::string& body_;
};

const std::string& RegistryFile() {
  static const std::string path = qb::fuzz::ScratchFile("registry.reg");
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ::setenv("QUILLBANK_CONFIG", RegistryFile().c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string versionFile = qb::fuzz::ScratchFile("version.txt");
  qb::fuzz::tInput input(data, size);
  const bool withVersionFile = input.Byte() & 1;
  const std::string body = input.RestText();
  if (withVersionFile) qb::fuzz::WriteWholeFile(versionFile, input.Rest());
  // Every input meets the settings of a first check (a stored status of a pending update
  // would end the check before the answer is read).
  std::remove(RegistryFile().c_str());
  tAnswer answer(body);
  (void)qb::CheckForUpdate("QuillbankFuzz", "http://127.0.0.1:9/update/",
                           withVersionFile ? versionFile : "", {}, answer);
  return 0;
}
