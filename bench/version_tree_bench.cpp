// The version tree at scale: looking files up in one large folder and in a three-level
// tree, at 10,000 and at 100,000 entries; saving and loading a whole tree.

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "model/record_stream.h"
#include "model/record_stream_memory.h"
#include "model/version_tree.h"

namespace {

// Times the version tree with generated paths in three ways: looking up random files in a tree
// built beforehand, building a one-folder tree from scratch, and saving a tree of files with one
// version each to a memory stream and loading it back. FlatNames puts every file in one folder,
// while DeepNames spreads them over three folder levels with 100 files per leaf. Lookups serves
// both lookup benchmarks, and each benchmark takes its entry count from its argument.
std::vector<std::string> FlatNames(int count) {
  std::vector<std::string> names;
  names.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    names.push_back("/bench/flat/datei" + std::to_string(i) + ".txt");
  return names;
}

// Three levels of folders (count / 100 leaf folders) with 100 files each.
std::vector<std::string> DeepNames(int count) {
  std::vector<std::string> names;
  names.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    // For i = 12345, folder is 123, giving /bench/a1/b2/c3/datei45.txt; at 10,000 entries every
    // path lies under a0.
    const int folder = i / 100;
    names.push_back("/bench/a" + std::to_string(folder / 100) + "/b" +
                    std::to_string(folder / 10 % 10) + "/c" + std::to_string(folder % 10) +
                    "/datei" + std::to_string(i % 100) + ".txt");
  }
  return names;
}

void Lookups(benchmark::State& state, const std::vector<std::string>& names) {
  qb::tVerRoot root;
  for (const std::string& name : names)
    root.FindOrCreateFile(name);
  // A fixed seed gives each run the same sequence of picks, and every picked name was already
  // added above, so the loop times lookups of entries the tree holds.
  std::mt19937 random(7);
  std::uniform_int_distribution<size_t> pick(0, names.size() - 1);
  for (auto _ : state) {
    qb::tVerFile& file = root.FindOrCreateFile(names[pick(random)]);
    benchmark::DoNotOptimize(&file);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["entries"] = static_cast<double>(names.size());
}

void BM_LookupOneFolder(benchmark::State& state) {
  Lookups(state, FlatNames(static_cast<int>(state.range(0))));
}

void BM_LookupThreeLevels(benchmark::State& state) {
  Lookups(state, DeepNames(static_cast<int>(state.range(0))));
}

void BM_BuildOneFolder(benchmark::State& state) {
  const auto names = FlatNames(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // A fresh root each iteration, so its destruction at the end of the loop body is timed as
    // well.
    qb::tVerRoot root;
    for (const std::string& name : names)
      root.FindOrCreateFile(name);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SaveAndLoad(benchmark::State& state) {
  qb::tVerRoot root;
  for (const std::string& name : DeepNames(static_cast<int>(state.range(0)))) {
    qb::tVerVersion& v = root.FindOrCreateFile(name).CreateVersion(1, 2, std::string(32, 'A'));
    v.Size = 1000;
    v.FileTime = 46000;
    v.BackupTime = 46001;
  }
  std::int64_t bytes = 0;
  for (auto _ : state) {
    qb::ACS_TACMemoryStream stream;
    root.SaveToStream(stream);
    // Rewinds to the start so LoadRoot reads what SaveToStream just wrote.
    stream.Seek(0, qb::tSeekOrigin::Begin);
    qb::tVerRoot loaded;
    loaded.LoadRoot(stream);
    bytes = stream.Size();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["stream_bytes"] = static_cast<double>(bytes);
}

}  // namespace

BENCHMARK(BM_LookupOneFolder)->Arg(10000)->Arg(100000);
BENCHMARK(BM_LookupThreeLevels)->Arg(10000)->Arg(100000);
BENCHMARK(BM_BuildOneFolder)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveAndLoad)->Arg(100000)->Unit(benchmark::kMillisecond);
