// Upload and download of a 50 MB file through the FTP connection beside curl doing the same
// transfer to the same server, in one run.
//
// BM_FtpUploadVsCurl and BM_FtpDownloadVsCurl run, in turn, the connection's transfer and
// curl's (passive mode both) and report the rate of each in MB/s (the best of the
// iterations) and their ratio ours / curl. Argument 0 is the pyftpdlib server, 1 proftpd.
// The connection's transfers include what it always does besides (the folder change and
// the SIZE check); curl's include starting the curl process.
//
// The servers come from the env file named by QUILLBANK_TEST_FTP_ENV, as for the tests:
//   bash scripts/ftp-servers.sh start /tmp/qb-ftp
//   QUILLBANK_TEST_FTP_ENV=/tmp/qb-ftp/servers.env build-rel/bench/ftp_bench

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/core/log.h"
#include "shell/core/paths.h"
#include "storage/connection_ftp.h"
#include "support/ftp_test_servers.h"
#include "support/temp_tree.h"

extern char** environ;

namespace {

constexpr std::int64_t kMegabyte = 1024 * 1024;
constexpr std::int64_t kFileSize = 50 * kMegabyte;

// Runs curl with `arguments`; true when it ended with 0.
bool RunCurl(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  std::vector<std::string> all = {"curl", "-s", "-S", "--ftp-pasv"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  for (std::string& a : all)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A data directory, a log and a connection logged in to the server.
class Bench {
 public:
  explicit Bench(const qb::test::FtpTestServer& server) : server_(server) {
    qb::SetProgramDir(tree_.MakeFolder("data"));
    qb::InstallProgramLog(tree_.Path("data"));
    connection_ = std::make_unique<qb::tQuillbankConnectionFTP>(nullptr);
    connection_->SetUserName(server.user);
    connection_->SetPassword(server.password);
    if (!connection_->Connect(server.Address(), false, false, false))
      throw std::runtime_error("cannot connect: " + connection_->GetLastText());
    folder_ = qb::test::UniqueRemoteFolder();
    source_ = tree_.Path("source.bin");
    std::ofstream out(source_, std::ios::binary);
    std::vector<char> piece(kMegabyte);
    std::uint32_t state = 12345;
    for (std::int64_t done = 0; done < kFileSize; done += kMegabyte) {
      for (char& c : piece) {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
      }
      out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    }
  }
  ~Bench() {
    connection_.reset();
    qb::InstallLog(nullptr);
    qb::SetProgramDir("");
  }

  std::string Url(const std::string& name) const {
    return "ftp://" + server_.user + ":" + server_.password + "@" + server_.Address() + "/" +
           folder_ + "/" + name;
  }

  qb::test::TempTree tree_;
  qb::test::FtpTestServer server_;
  std::unique_ptr<qb::tQuillbankConnectionFTP> connection_;
  std::string folder_;
  std::string source_;
};

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

void Report(benchmark::State& state, double ours, double curl) {
  const double megabytes = static_cast<double>(kFileSize) / static_cast<double>(kMegabyte);
  state.counters["ours_MBps"] = megabytes / ours;
  state.counters["curl_MBps"] = megabytes / curl;
  state.counters["ratio"] = curl / ours;  // (ours MB/s) / (curl MB/s)
}

std::unique_ptr<Bench> Prepare(benchmark::State& state) {
  std::string error;
  const auto server = qb::test::RealFtpServer(state.range(0) == 0 ? "py" : "pro", error);
  if (!server) {
    state.SkipWithError(error.c_str());
    return nullptr;
  }
  state.SetLabel(server->name);
  return std::make_unique<Bench>(*server);
}

void BM_FtpUploadVsCurl(benchmark::State& state) {
  const std::unique_ptr<Bench> bench = Prepare(state);
  if (!bench) return;
  double ours = 1e9, curl = 1e9;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    const std::uint8_t result =
        bench->connection_->Upload(bench->source_, bench->folder_ + "\\ours.bin", "");
    ours = std::min(ours, Seconds(std::chrono::steady_clock::now() - start));
    if (result != qb::crOk) {
      state.SkipWithError(("upload failed: " + bench->connection_->GetLastText()).c_str());
      return;
    }
    start = std::chrono::steady_clock::now();
    if (!RunCurl({"--ftp-create-dirs", "-T", bench->source_, bench->Url("curl.bin")})) {
      state.SkipWithError("curl upload failed");
      return;
    }
    curl = std::min(curl, Seconds(std::chrono::steady_clock::now() - start));
  }
  Report(state, ours, curl);
}

void BM_FtpDownloadVsCurl(benchmark::State& state) {
  const std::unique_ptr<Bench> bench = Prepare(state);
  if (!bench) return;
  if (bench->connection_->Upload(bench->source_, bench->folder_ + "\\object.bin", "") != qb::crOk) {
    state.SkipWithError(("upload failed: " + bench->connection_->GetLastText()).c_str());
    return;
  }
  const std::string ourCopy = bench->tree_.Path("ours.bin");
  const std::string curlCopy = bench->tree_.Path("curl.bin");
  double ours = 1e9, curl = 1e9;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    const std::uint8_t result =
        bench->connection_->Download(bench->folder_ + "\\object.bin", ourCopy, "");
    ours = std::min(ours, Seconds(std::chrono::steady_clock::now() - start));
    if (result != qb::crOk) {
      state.SkipWithError(("download failed: " + bench->connection_->GetLastText()).c_str());
      return;
    }
    start = std::chrono::steady_clock::now();
    if (!RunCurl({"-o", curlCopy, bench->Url("object.bin")})) {
      state.SkipWithError("curl download failed");
      return;
    }
    curl = std::min(curl, Seconds(std::chrono::steady_clock::now() - start));
  }
  Report(state, ours, curl);
}

BENCHMARK(BM_FtpUploadVsCurl)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FtpDownloadVsCurl)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
