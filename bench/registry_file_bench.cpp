// Reading and writing a registry file of 40,000 values (one key, as a settings key that
// collected values over years would hold them): the text parsed, the text made, and the
// file read from disk and changed by one value.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "platform/file_system.h"
#include "platform/registry_file.h"

namespace {

// Builds a registry text with one key holding 40,000 dword values, then times four things: parsing
// that text, turning a parsed registry back into text, reading the same text from a file through
// tRegistryFile, and setting one value through it. ManyValues makes the text in memory. Each file
// benchmark first writes it to a fixed path under TMPDIR, so each starts from the full 40,000
// values.
constexpr int kValues = 40000;
constexpr const char* kKey = "HKEY_CURRENT_USER\\Software\\Orvane\\Viele";

std::string ManyValues() {
  std::string text = "Windows Registry Editor Version 5.00\n\n[" + std::string(kKey) + "]\n";
  // Values run from Wert0=dword:10000000 to Wert39999=dword:10039999, so every value has eight
  // digits.
  for (int i = 0; i < kValues; ++i)
    text += "\"Wert" + std::to_string(i) + "\"=dword:" + std::to_string(10000000 + i) + "\n";
  return text;
}

std::string FileWithManyValues() {
  const char* tmp = std::getenv("TMPDIR");
  const std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/quillbank-bench-registry";
  qb::CreateFolders(dir);
  const std::string path = dir + "/registry.reg";
  qb::ReplaceFileAtomically(path, ManyValues());
  return path;
}

void BM_ParseFortyThousandValues(benchmark::State& state) {
  const std::string text = ManyValues();
  for (auto _ : state) {
    auto registry = qb::ParseRegistryText(text);
    benchmark::DoNotOptimize(registry);
  }
}
BENCHMARK(BM_ParseFortyThousandValues)->Unit(benchmark::kMillisecond);

void BM_WriteFortyThousandValues(benchmark::State& state) {
  // Parsed once outside the loop, so only RegistryText is timed.
  const auto registry = qb::ParseRegistryText(ManyValues());
  for (auto _ : state) {
    std::string text = qb::RegistryText(*registry);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_WriteFortyThousandValues)->Unit(benchmark::kMillisecond);

void BM_ReadFileOfFortyThousandValues(benchmark::State& state) {
  const qb::tRegistryFile file(FileWithManyValues());
  for (auto _ : state) {
    auto registry = file.Read();
    benchmark::DoNotOptimize(registry);
  }
}
BENCHMARK(BM_ReadFileOfFortyThousandValues)->Unit(benchmark::kMillisecond);

void BM_ChangeOneOfFortyThousandValues(benchmark::State& state) {
  qb::tRegistryFile file(FileWithManyValues());
  std::uint32_t n = 0;
  // Incrementing n gives every call a value different from the one before it. Wert20000 lies in
  // the middle of the key.
  for (auto _ : state)
    file.SetValue(kKey, qb::tRegValue::Dword("Wert20000", ++n));
}
BENCHMARK(BM_ChangeOneOfFortyThousandValues)->Unit(benchmark::kMillisecond);

}  // namespace
