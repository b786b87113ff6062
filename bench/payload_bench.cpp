// The payload pipeline on a 64 MB file (half random bytes, half text) beside the same work in
// memory, and the pipeline's peak memory for a 4 MB and a 64 MB file.
//
// BM_PayloadFileVsMemory runs, in turn, the worker's BackupFile (compress into a temporary
// file, encrypt into a second one, "upload" to a server folder on the same disk, checksum
// of the file, version record) and the chain in memory (deflate into a buffer, then the
// cipher over the buffer), and reports the rate of each (the best of the iterations) and
// their ratio BackupFile / memory.
// BM_PayloadPeakMemory reports how far the process's peak resident size rises during
// BackupFile; it runs first, before the in-memory work raises the peak, and resets the
// peak through /proc/self/clear_refs where the kernel allows it.
// BM_PeakMemoryControlWholeFile shows that the measurement sees memory that grows with the
// file (it reads the whole file into memory).
//
// The input files are made once under $TMPDIR/quillbank-bench-payload and kept.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/chain_cipher.h"
#include "engine/key_chain.h"
#include "engine/model_roots.h"
#include "engine/payload_codec.h"
#include "engine/worker.h"
#include "platform/file_system.h"
#include "shell/core/paths.h"
#include "shell/core/settings.h"
#include "support/fake_host.h"
#include "support/folder_connection.h"

namespace {

constexpr std::int64_t kMegabyte = 1024 * 1024;
const std::string kKeyCheck = "B16832BD9F7795CD025A3984A9186BAF";

std::string BenchFolder() {
  const char* tmp = std::getenv("TMPDIR");
  const std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/quillbank-bench-payload";
  if (!qb::CreateFolders(dir)) throw std::runtime_error("cannot create " + dir);
  return dir;
}

// A file of `megabytes` MB: the first half random bytes, the second half lines of text made
// of words drawn at random (text that compresses about as well as prose). Written in pieces
// of 1 MB so that making it does not raise the process's peak memory.
std::string InputFile(std::int64_t megabytes) {
  const std::string path = BenchFolder() + "/input-" + std::to_string(megabytes) + "mb.dat";
  const std::int64_t size = megabytes * kMegabyte;
  if (qb::FileSizeOf(path) == size) return path;
  static const char* const kWords[] = {
      "Sicherung", "Datei",   "Ordner",  "Version",  "Server",  "Dokumente",   "und",
      "der",       "die",     "das",     "wird",     "nicht",   "gespeichert", "am",
      "Montag",    "Bericht", "Tabelle", "Rechnung", "Projekt", "Kunde",       "Angebot"};
  std::mt19937 generator(2024);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::string piece;
  for (std::int64_t written = 0; written < size;) {
    piece.clear();
    if (written < size / 2) {
      while (piece.size() < static_cast<std::size_t>(kMegabyte))
        piece.push_back(static_cast<char>(generator()));
    } else {
      while (piece.size() < static_cast<std::size_t>(kMegabyte)) {
        piece += kWords[generator() % std::size(kWords)];
        piece += generator() % 12 == 0 ? ".\n" : " ";
        if (generator() % 40 == 0) piece += std::to_string(generator() % 100000) + " ";
      }
      piece.resize(static_cast<std::size_t>(kMegabyte));
    }
    out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    written += kMegabyte;
  }
  if (!out) throw std::runtime_error("cannot write " + path);
  return path;
}

std::vector<std::uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct tPipelineRun {
  std::int64_t objectSize = 0;
};

// The worker of the benchmark: a data directory, a registry file and a "server" folder of
// its own under the bench folder.
class tBenchWorker {
 public:
  tBenchWorker() {
    const std::string base = BenchFolder() + "/worker";
    qb::CreateFolders(base + "/server/backup");
    qb::SetProgramDir(base + "/data");
    qb::Settings().SetRegistryFile(base + "/registry.reg");
    roots_.CreateFresh();
    auto connection = std::make_unique<qb::test::FolderConnection>(base + "/server", &host_);
    connection->SetKeyCheck(kKeyCheck);
    connection->SetBackupDir("backup");
    server_ = base + "/server/backup";
    worker_ = std::make_unique<qb::tWorker>(std::move(connection), roots_, host_);
    worker_->QuotaFreeKb = 1 << 30;
    worker_->FilesFree = 1 << 30;
    rule_ = qb::tGenericNode::NewChild<qb::tRegel>(roots_.rules->Menge(2));
    rule_->SetAsText(BenchFolder() + "/*.*");
  }

  // Stores the file as a new version; the object size.
  std::int64_t Backup(const std::string& path) {
    qb::tFileJob job(path, &roots_.versions->FindOrCreateFile(path), qb::FileSizeOf(path), rule_);
    std::string status;
    if (worker_->BackupFile(job, status) != qb::kBackupStored) throw std::runtime_error(status);
    const std::string object =
        server_ + "/kt" + std::to_string(roots_.versions->LastNumber) + ".swf";
    const std::int64_t size = qb::FileSizeOf(object);
    std::remove(object.c_str());
    return size;
  }

 private:
  qb::test::FakeHost host_;
  qb::tModelRoots roots_;
  std::unique_ptr<qb::tWorker> worker_;
  qb::tRegel* rule_ = nullptr;
  std::string server_;
};

tBenchWorker& BenchWorker() {
  static tBenchWorker worker;
  return worker;
}

// The backup step of one file.
tPipelineRun FilePipeline(const std::string& input) {
  tPipelineRun run;
  run.objectSize = BenchWorker().Backup(input);
  return run;
}

void BM_PayloadFileVsMemory(benchmark::State& state) {
  const std::string input = InputFile(64);
  const std::vector<std::uint8_t> data = ReadAll(input);
  const double megabytes = static_cast<double>(data.size()) / kMegabyte;
  double bestFile = 1e30, bestMemory = 1e30, bestDeflate = 1e30, bestCipher = 1e30;
  std::int64_t objectSize = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    const tPipelineRun run = FilePipeline(input);
    bestFile = std::min(bestFile, Seconds(start));
    objectSize = run.objectSize;

    start = std::chrono::steady_clock::now();
    std::vector<std::uint8_t> object = qb::CompressInMemory(data);
    const double deflateSeconds = Seconds(start);
    const auto cipherStart = std::chrono::steady_clock::now();
    qb::tChainCipher cipher(qb::CipherKeyFromKeyCheck(kKeyCheck).Span(),
                            qb::tCipherDirection::Encrypt);
    cipher.Final(object, object);
    benchmark::DoNotOptimize(object.data());
    bestCipher = std::min(bestCipher, Seconds(cipherStart));
    bestDeflate = std::min(bestDeflate, deflateSeconds);
    bestMemory = std::min(bestMemory, Seconds(start));
    if (static_cast<std::int64_t>(object.size()) != objectSize)
      state.SkipWithError("file and memory objects differ in size");
  }
  state.counters["backupfile_MBps"] = megabytes / bestFile;
  state.counters["memory_MBps"] = megabytes / bestMemory;
  state.counters["ratio_backupfile_to_memory"] = bestMemory / bestFile;
  state.counters["memory_deflate_s"] = bestDeflate;
  state.counters["memory_cipher_s"] = bestCipher;
  state.counters["object_MB"] = static_cast<double>(objectSize) / kMegabyte;
}

// Resident sizes from /proc/self/status in kB: "VmRSS" or "VmHWM" (the peak).
long StatusKilobytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field + ":", 0) == 0)
      return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
  return -1;
}

// Sets the peak to the current resident size; false when the kernel does not allow it.
bool ResetPeak() {
  const int fd = open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool done = write(fd, "5", 1) == 1;
  close(fd);
  return done;
}

// The rise of the peak resident size (kB) while `work` runs.
template <typename Work>
long PeakGrowth(Work&& work, bool& reset) {
  reset = ResetPeak() && reset;
  const long before = StatusKilobytes("VmRSS");
  work();
  return StatusKilobytes("VmHWM") - before;
}

void BM_PayloadPeakMemory(benchmark::State& state) {
  const std::string input = InputFile(state.range(0));
  FilePipeline(InputFile(1));  // code and libraries paged in, allocator warmed up
  long growth = 0;
  bool reset = true;
  for (auto _ : state)
    growth = std::max(growth, PeakGrowth([&] { FilePipeline(input); }, reset));
  state.counters["peak_rss_growth_kB"] = static_cast<double>(growth);
  state.counters["peak_rss_kB"] = static_cast<double>(StatusKilobytes("VmHWM"));
  state.counters["peak_was_reset"] = reset ? 1 : 0;
  state.SetBytesProcessed(state.iterations() * state.range(0) * kMegabyte);
}

// The control of the measurement: reading the whole file into memory shows as growth.
void BM_PeakMemoryControlWholeFile(benchmark::State& state) {
  const std::string input = InputFile(state.range(0));
  long growth = 0;
  bool reset = true;
  for (auto _ : state)
    growth = std::max(growth, PeakGrowth([&] { benchmark::DoNotOptimize(ReadAll(input)); }, reset));
  state.counters["peak_rss_growth_kB"] = static_cast<double>(growth);
  state.counters["peak_was_reset"] = reset ? 1 : 0;
}

}  // namespace

BENCHMARK(BM_PayloadPeakMemory)->Arg(4)->Arg(64)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakMemoryControlWholeFile)
    ->Arg(4)
    ->Arg(64)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PayloadFileVsMemory)->Iterations(3)->Unit(benchmark::kMillisecond);
