// Writing and reading an index of 100,000 files with 300,000 versions, beside encrypting
// (and decrypting) the same number of bytes alone.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/chain_cipher.h"
#include "engine/index_file.h"
#include "engine/key_chain.h"
#include "model/regel_menge.h"
#include "model/version_tree.h"
#include "platform/file_system.h"
#include "shell/core/paths.h"
#include "shell/core/settings.h"

namespace {

const std::string kKeyCheck = "B16832BD9F7795CD025A3984A9186BAF";

// Creates the folder on every call, under $TMPDIR, or under /tmp when TMPDIR is unset or empty.
std::string Folder() {
  const char* tmp = std::getenv("TMPDIR");
  const std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/quillbank-bench-index";
  qb::CreateFolders(dir);
  return dir;
}

// Builds 100,000 files, 100 per leaf folder, over 1,000 leaf folders in three levels (a, b, c),
// each file with three versions, plus 20 rules spread over rule sets 1 to 6.
struct tBigModel {
  tBigModel() {
    qb::Settings().SetRegistryFile(Folder() + "/registry.reg");
    versions = std::make_unique<qb::tVerRoot>();
    rules = std::make_unique<qb::tRegelRoot>();
    for (int i = 0; i < 100000; ++i) {
      const int folder = i / 100;
      // For example, i = 12345 gives folder 123, so the path is /home/anna/a1/b2/c3/datei45.txt.
      qb::tVerFile& file = versions->FindOrCreateFile(
          "/home/anna/a" + std::to_string(folder / 100) + "/b" + std::to_string(folder / 10 % 10) +
          "/c" + std::to_string(folder % 10) + "/datei" + std::to_string(i % 100) + ".txt");
      for (int v = 0; v < 3; ++v) {
        // Version numbers i*3+v+1 run from 1 up to 300,000 without gaps (i = 99999, v = 2 gives
        // 300000), which is why LastNumber is set to 300000 below.
        qb::tVerVersion& version = file.CreateVersion(
            i * 3 + v + 1, static_cast<std::uint8_t>(1 + v), "rL0Y20zC+Fzt72VPzMSk2A==");
        version.Size = 1000 + i;
        version.StoredSize = 500 + i;
        version.FileTime = 46000 + v;
        version.BackupTime = 46000.5 + v;
      }
    }
    versions->LastNumber = 300000;
    for (int r = 0; r < 20; ++r) {
      qb::tRegel* rule = qb::tGenericNode::NewChild<qb::tRegel>(rules->Menge(1 + r % 6));
      rule->SetAsText("/home/anna/a" + std::to_string(r) + "/*/(*.txt; *.doc)");
    }
  }
  std::unique_ptr<qb::tVerRoot> versions;
  std::unique_ptr<qb::tRegelRoot> rules;
};

// Built on the first call and shared by all three benchmarks, so construction falls outside every
// timed loop.
tBigModel& Model() {
  static tBigModel model;
  return model;
}

void BM_WriteIndex(benchmark::State& state) {
  tBigModel& model = Model();
  const std::string path = Folder() + "/Quillbank.fdx";
  for (auto _ : state) {
    // Each iteration overwrites the same file, so the counters after the loop read the size of the
    // last write.
    if (!qb::WriteIndexFile(path, kKeyCheck, *model.versions, *model.rules, {1, 2, 3, 4}))
      state.SkipWithError("the index was not written");
  }
  state.counters["index_MB"] = static_cast<double>(qb::FileSizeOf(path)) / (1024 * 1024);
  state.SetBytesProcessed(state.iterations() * qb::FileSizeOf(path));
}

void BM_ReadIndex(benchmark::State& state) {
  tBigModel& model = Model();
  const std::string path = Folder() + "/Quillbank.fdx";
  // Written before the loop so the read has a file even when BM_WriteIndex did not run. Each
  // iteration reads into fresh roots, which are discarded at the end of that iteration.
  qb::WriteIndexFile(path, kKeyCheck, *model.versions, *model.rules, {1, 2, 3, 4});
  for (auto _ : state) {
    qb::tVerRoot versions;
    qb::tRegelRoot rules;
    qb::tIndexFigures figures;
    if (qb::ReadIndexFile(path, kKeyCheck, versions, rules, figures) != 0)
      state.SkipWithError("the index was not read");
  }
  state.SetBytesProcessed(state.iterations() * qb::FileSizeOf(path));
}

// The cipher alone over as many bytes as the index has.
void BM_EncryptIndexBytesAlone(benchmark::State& state) {
  const std::string path = Folder() + "/Quillbank.fdx";
  // Builds the shared model, and sets its registry file, before checking whether an index exists.
  Model();
  // Writes the index only when none is there yet, so the buffer has the size the other benchmarks
  // report.
  if (qb::FileSizeOf(path) <= 0)
    qb::WriteIndexFile(path, kKeyCheck, *Model().versions, *Model().rules, {1, 2, 3, 4});
  // Only the byte count follows the index. The values are a fixed filler.
  std::vector<std::uint8_t> bytes(static_cast<size_t>(qb::FileSizeOf(path)), 0x5A);
  for (auto _ : state) {
    // A new cipher is made in each iteration, so key setup is timed, and Final uses the same
    // buffer as both input and output.
    qb::tChainCipher cipher(qb::CipherKeyFromKeyCheck(kKeyCheck).Span(),
                            qb::tCipherDirection::Encrypt);
    cipher.Final(bytes, bytes);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

}  // namespace

BENCHMARK(BM_WriteIndex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadIndex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncryptIndexBytesAlone)->Unit(benchmark::kMillisecond);
