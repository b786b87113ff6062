// The walk of a recursive rule over a large tree, beside `find DIR -type f` on the same tree.
//
// The tree (100,000 files in 1,000 folders) is made once under $TMPDIR/quillbank-bench-walk
// and kept for later runs.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "model/regel.h"
#include "platform/file_system.h"
#include "shell/core/host.h"

namespace {

// Times how a rule walks a generated tree of 100,000 empty files, once selecting every file and
// once with two masks and an exclusion, and times `find -type f` over the same tree. Tree builds
// the tree on first use and caches its path. WalkRule makes a rule from text under a holder node
// and counts the files ForEachFile hands to its callback, while BM_FindTypeF counts the lines find
// prints. Each reports its count as the counter selected.
constexpr int kTopFolders = 10;
constexpr int kSubFolders = 100;  // per top folder: 1,000 folders with files
constexpr int kFilesPerFolder = 100;
constexpr long kFiles = static_cast<long>(kTopFolders) * kSubFolders * kFilesPerFolder;

const char* const kExtensions[] = {"txt", "doc", "xls", "jpg", "pdf"};

const std::string& Tree() {
  static const std::string root = [] {
    const char* tmp = std::getenv("TMPDIR");
    const std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/quillbank-bench-walk";
    const std::string marker = dir + ".complete";  // beside the tree, not in it
    if (qb::PathExists(marker)) return dir;
    for (int t = 0; t < kTopFolders; ++t) {
      for (int s = 0; s < kSubFolders; ++s) {
        const std::string folder = dir + "/d" + std::to_string(t) + "/s" + std::to_string(s);
        if (!qb::CreateFolders(folder)) throw std::runtime_error("cannot create " + folder);
        for (int f = 0; f < kFilesPerFolder; ++f) {
          // Extensions cycle through kExtensions by f % 5, so each folder holds 20 files of each
          // kind.
          const std::string file = folder + "/datei" + std::to_string(f) + "." + kExtensions[f % 5];
          const int fd = open(file.c_str(), O_CREAT | O_WRONLY, 0644);
          if (fd >= 0) close(fd);
        }
      }
    }
    // The marker is written only after every folder is filled, so a build cut short runs again on
    // the next start.
    const int fd = open(marker.c_str(), O_CREAT | O_WRONLY, 0644);
    if (fd >= 0) close(fd);
    return dir;
  }();
  return root;
}

void WalkRule(benchmark::State& state, const std::string& ruleText) {
  auto holder = std::make_unique<qb::tGenericNode>(static_cast<qb::tGenericNode*>(nullptr));
  qb::tRegel* rule = qb::tGenericNode::NewChild<qb::tRegel>(*holder);
  rule->SetAsText(ruleText);
  qb::tSilentHost host;
  for (auto _ : state) {
    long count = 0;
    rule->ForEachFile(
        [&count](const std::string&, qb::tRegel&) {
          ++count;
          return 0;
        },
        &host);
    state.counters["selected"] = static_cast<double>(count);
  }
  // Items count every file of the tree, even when the rule selects fewer.
  state.SetItemsProcessed(state.iterations() * kFiles);
}

void BM_RuleWalkAllFiles(benchmark::State& state) {
  WalkRule(state, Tree() + "/*/*.*");
}

void BM_RuleWalkMasksAndExclusion(benchmark::State& state) {
  WalkRule(state, Tree() + "/*/(*.txt; *.doc) - " + Tree() + "/d3/*/*.*");
}

void BM_FindTypeF(benchmark::State& state) {
  const std::string command = "find '" + Tree() + "' -type f";
  for (auto _ : state) {
    // popen runs the command through the shell, which is why the path is quoted; pclose as the
    // deleter waits for find when each iteration ends.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) {
      state.SkipWithError("find cannot be started");
      return;
    }
    long lines = 0;
    char buffer[65536];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
      for (size_t i = 0; i < n; ++i)
        lines += buffer[i] == '\n';
    state.counters["selected"] = static_cast<double>(lines);
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}

}  // namespace

// Real time, since find runs in another process whose work the CPU time of this one would not
// show.
BENCHMARK(BM_RuleWalkAllFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RuleWalkMasksAndExclusion)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FindTypeF)->Unit(benchmark::kMillisecond)->UseRealTime();
