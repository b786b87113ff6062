// 1,000 uploads of 4 KB files to the test Apache's WebDAV folder, side by side:
// BM_PutThroughRequestObject sends them one after another through one tWinInetHttp (each
// a PUT with the Basic authorization header and the body streamed from the file);
// BM_PutThroughCurlCommand hands the same files to one `curl` process that uploads them
// over one connection. Each reports files per second; their ratio is the cost of the
// request thread, its wait loop and its hand-over per request.
//
// The server comes from QUILLBANK_TEST_HTTP_ENV (scripts/test.sh) or is started for the
// run (scripts/http-servers.sh).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "storage/http_request.h"
#include "support/http_servers.h"
#include "support/run_program.h"
#include "support/temp_tree.h"

namespace qb {
namespace {

constexpr int kFiles = 1000;
constexpr size_t kFileSize = 4096;

struct Files {
  test::TempTree tree;
  std::vector<std::string> paths;
  Files() {
    for (int i = 0; i < kFiles; ++i) {
      std::string content(kFileSize, static_cast<char>('a' + i % 26));
      paths.push_back(tree.WriteFile("f" + std::to_string(i) + ".bin", content));
    }
  }
};

const Files& TheFiles() {
  static const Files files;
  return files;
}

// A fresh folder on the server for one round.
std::string Folder(const std::string& name) {
  const test::ApacheServer& server = test::Apache();
  const std::string url = server.davUrl + name + "-" + std::to_string(getpid()) + "/";
  tWinInetHttp request;
  request.SetUserName(server.user);
  request.SetPassword(server.password);
  request.Method = "MKCOL";
  const std::int32_t status = request.Run(url);
  if (status != 201 && status != 405) throw std::runtime_error("MKCOL " + std::to_string(status));
  return url;
}

void BM_PutThroughRequestObject(benchmark::State& state) {
  LoadInternetLibrary(kInternetAgent);
  const Files& files = TheFiles();
  const std::string folder = Folder("bench-objekt");
  for (auto _ : state) {
    tWinInetHttp request;
    request.SetUserName(test::Apache().user);
    request.SetPassword(test::Apache().password);
    request.Method = "PUT";
    for (int i = 0; i < kFiles; ++i) {
      request.RequestBodyFile = files.paths[static_cast<size_t>(i)];
      const std::int32_t status = request.Run(folder + "f" + std::to_string(i) + ".bin");
      if (status != 201 && status != 204) {
        state.SkipWithError(("PUT gave " + std::to_string(status)).c_str());
        return;
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
  state.SetBytesProcessed(state.iterations() * kFiles * static_cast<std::int64_t>(kFileSize));
}

void BM_PutThroughCurlCommand(benchmark::State& state) {
  const Files& files = TheFiles();
  const std::string folder = Folder("bench-curl");
  // One configuration file names every upload; curl keeps the connection between them.
  const std::string config = files.tree.Path("curl.conf");
  {
    std::ofstream out(config);
    out << "silent\nuser = \"" << test::Apache().user << ":" << test::Apache().password << "\"\n";
    for (int i = 0; i < kFiles; ++i) {
      out << "upload-file = \"" << files.paths[static_cast<size_t>(i)] << "\"\n";
      out << "url = \"" << folder << "f" << i << ".bin\"\n";
      out << "output = \"/dev/null\"\n";
    }
  }
  for (auto _ : state) {
    const test::ProgramResult result = test::RunProgram("/usr/bin/curl", {"-K", config});
    if (result.exitCode != 0) {
      state.SkipWithError(("curl: " + result.err).c_str());
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
  state.SetBytesProcessed(state.iterations() * kFiles * static_cast<std::int64_t>(kFileSize));
}

BENCHMARK(BM_PutThroughRequestObject)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PutThroughCurlCommand)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
}  // namespace qb
