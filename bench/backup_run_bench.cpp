// Backup runs and restores through the worker over loopback, beside curl moving the same
// encrypted objects to and from the same server: 1,000 files of 10 KB, and one file of
// 100 MB, over FTP (the test FTP server of scripts/ftp-servers.sh, found through
// QUILLBANK_TEST_FTP_ENV) and over WebDAV (the test Apache of scripts/http-servers.sh).
//
// Counters: ours_s and curl_s (the upload of the objects), ratio_ours_to_curl; the same for
// the restore; codec_s, the compression and encryption of the same files without a server
// (where the run's time goes).

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/connection_factory.h"
#include "engine/key_chain.h"
#include "engine/model_roots.h"
#include "engine/payload_codec.h"
#include "engine/worker.h"
#include "model/regel_menge.h"
#include "model/version_tree.h"
#include "platform/file_system.h"
#include "shell/core/log.h"
#include "shell/core/paths.h"
#include "shell/core/settings.h"
#include "storage/connection.h"
#include "storage/connection_ftp.h"
#include "storage/connection_webdav.h"
#include "support/fake_host.h"
#include "support/ftp_test_servers.h"
#include "support/http_servers.h"

namespace {

namespace fs = std::filesystem;
constexpr const char* kKeyWord = "Benchmark 2026";

std::string Base() {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/quillbank-bench-run";
}

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The data sets: "small" (1,000 files of 10 KB) and "large" (one file of 100 MB, half random,
// half text). Made once and kept.
std::string DataSet(bool large) {
  const std::string folder = Base() + (large ? "/large" : "/small");
  if (fs::exists(folder + ".complete")) return folder;
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::mt19937 random(7);
  auto write = [&random](const std::string& path, std::size_t size) {
    std::ofstream out(path, std::ios::binary);
    std::string piece(1 << 20, '\0');
    for (std::size_t done = 0; done < size; done += piece.size()) {
      const bool text = done >= size / 2;
      for (char& c : piece)
        c = text ? static_cast<char>("Sicherung Datei Ordner \n"[random() % 24])
                 : static_cast<char>(random() & 0xFF);
      out.write(piece.data(), static_cast<std::streamsize>(std::min(piece.size(), size - done)));
    }
  };
  if (large) {
    write(folder + "/gross.bin", 100u << 20);
  } else {
    for (int i = 0; i < 1000; ++i)
      write(folder + "/datei" + std::to_string(i) + ".bin", 10240);
  }
  std::ofstream(folder + ".complete") << "1";
  return folder;
}

// One server kind with a worker on it.
class tBench {
 public:
  explicit tBench(bool webDav) : webDav_(webDav) {
    fs::create_directories(Base() + "/data");
    qb::SetProgramDir(Base() + "/data");
    qb::Settings().SetRegistryFile(Base() + "/registry.reg");
    qb::InstallProgramLog(Base() + "/data");
    setenv("QUILLBANK_ONLINE", "1", 1);
    folder_ = "bench" + std::to_string(getpid());
    if (webDav) {
      const qb::test::ApacheServer& apache = qb::test::Apache();
      user_ = apache.user;
      password_ = apache.password;
      serverFolder_ = apache.davRoot + "/" + folder_;
      struct stat root {};
      stat(apache.davRoot.c_str(), &root);
      owner_ = root.st_uid;
      group_ = root.st_gid;
      MakeServerFolder(serverFolder_);
      MakeServerFolder(serverFolder_ + "/set");
      std::ofstream(apache.quotaDir + "/" + folder_ + ".txt") << "107374182400,0,1073741824000,0";
      qb::WriteSetting(qb::kWebDAVBasis, apache.davUrl + folder_ + "/");
      urlBase_ = apache.base + "/dav/" + folder_ + "/set/";
      const auto at = urlBase_.find("://");
      urlBase_.insert(at + 3, user_ + ":" + password_ + "@");
      backupDir_ = "set";
    } else {
      std::string error;
      const auto server = qb::test::RealFtpServer("py", error);
      if (!server) throw std::runtime_error(error);
      user_ = server->user;
      password_ = server->password;
      serverFolder_ = server->root + "/" + folder_;
      fs::create_directories(serverFolder_);
      qb::WriteSetting(qb::kFTPServer, server->Address());
      urlBase_ = "ftp://" + user_ + ":" + password_ + "@" + server->Address() + "/" + folder_ + "/";
      backupDir_ = folder_;
    }
    roots_.CreateFresh();
    auto connection = qb::MakeConnection(webDav, &host_);
    connection->SetUserName(user_);
    connection->SetPassword(password_);
    connection->SetBackupDir(backupDir_);
    connection->SetKeyCheck(qb::KeyCheckFromKeyWord(kKeyWord));
    worker_ = std::make_unique<qb::tWorker>(std::move(connection), roots_, host_);
  }
  ~tBench() {
    worker_.reset();
    fs::remove_all(serverFolder_);
    unsetenv("QUILLBANK_ONLINE");
    qb::InstallLog(nullptr);
  }

  // Our backup run of the data set from an empty backup; its seconds.
  double Backup(const std::string& data) {
    fs::remove_all(serverFolder_ + (webDav_ ? "/set" : ""));
    MakeServerFolder(serverFolder_ + (webDav_ ? "/set" : ""));
    roots_.CreateFresh();
    qb::tRegel* rule = qb::tGenericNode::NewChild<qb::tRegel>(roots_.rules->Menge(2));
    rule->SetAsText(data + "/*.*");
    const auto start = std::chrono::steady_clock::now();
    worker_->CollectJobs(true);
    return Seconds(start);
  }

  // The stored objects, copied aside for curl.
  std::vector<std::string> StageObjects() {
    const std::string stage = Base() + "/stage";
    fs::remove_all(stage);
    fs::create_directories(stage);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(serverFolder_ + (webDav_ ? "/set" : ""))) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("kt", 0) != 0) continue;
      fs::copy_file(entry.path(), stage + "/" + name);
      names.push_back(name);
    }
    return names;
  }

  // curl moving the objects in one process (one connection); its seconds.
  double Curl(const std::vector<std::string>& names, bool upload) {
    const std::string stage = Base() + "/stage";
    const std::string back = Base() + "/back";
    fs::remove_all(back);
    fs::create_directories(back);
    const std::string config = Base() + "/curl.cfg";
    {
      std::ofstream out(config);
      out << (webDav_ ? "" : "ftp-pasv\n") << "silent\nshow-error\n";
      for (const std::string& name : names) {
        out << "url = \"" << urlBase_ << name << "\"\n";
        if (upload)
          out << "upload-file = \"" << stage << "/" << name << "\"\n";
        else
          out << "output = \"" << back << "/" << name << "\"\n";
      }
    }
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(("curl -K '" + config + "'").c_str());
    const double seconds = Seconds(start);
    if (status != 0) throw std::runtime_error("curl failed");
    return seconds;
  }

  // Our restore of everything stored into a new folder; its seconds.
  double Restore(const std::string& data) {
    const std::string target = Base() + "/restored";
    fs::remove_all(target);
    // The stored folder of the data set, found without making anything.
    qb::tVerDir* dir = roots_.versions->FindSubDir("/");
    for (const auto& part : fs::path(data).relative_path())
      if (dir) dir = dir->FindSubDir(part.string());
    if (!dir) throw std::runtime_error("the data set is not in the version tree");
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    worker_->Host().SetAbortEnabled(false);
    if (worker_->RestoreDir(*dir, target, error) != 0) throw std::runtime_error(error);
    worker_->EndRestore();
    return Seconds(start);
  }

 private:
  // A folder of the server space, owned as the server's own (the WebDAV server does not run
  // as root).
  void MakeServerFolder(const std::string& path) const {
    fs::create_directories(path);
    if (webDav_ && chown(path.c_str(), owner_, group_) != 0)
      throw std::runtime_error("cannot hand " + path + " to the server");
  }

  bool webDav_;
  uid_t owner_ = 0;
  gid_t group_ = 0;
  qb::test::FakeHost host_;
  qb::tModelRoots roots_;
  std::unique_ptr<qb::tWorker> worker_;
  std::string user_, password_, folder_, serverFolder_, urlBase_, backupDir_;
};

// Compression and encryption of the data set alone.
double CodecSeconds(const std::string& data) {
  const std::string check = qb::KeyCheckFromKeyWord(kKeyWord);
  const std::string a = Base() + "/codec-a", b = Base() + "/codec-b";
  const auto start = std::chrono::steady_clock::now();
  for (const auto& entry : fs::directory_iterator(data)) {
    qb::CompressFile(entry.path().string(), a);
    qb::EncryptFile(check, a, b);
  }
  const double seconds = Seconds(start);
  fs::remove(a);
  fs::remove(b);
  return seconds;
}

void BM_BackupRunBesideCurl(benchmark::State& state) {
  const bool webDav = state.range(0) != 0;
  const bool large = state.range(1) != 0;
  try {
    const std::string data = DataSet(large);
    tBench bench(webDav);
    for (auto _ : state) {
      const double ours = bench.Backup(data);
      const auto names = bench.StageObjects();
      const double curl = bench.Curl(names, true);
      const double restore = bench.Restore(data);
      const double curlDown = bench.Curl(names, false);
      state.counters["ours_s"] = ours;
      state.counters["curl_s"] = curl;
      state.counters["ratio_ours_to_curl"] = ours / curl;
      state.counters["restore_ours_s"] = restore;
      state.counters["restore_curl_s"] = curlDown;
      state.counters["restore_ratio"] = restore / curlDown;
      state.counters["objects"] = static_cast<double>(names.size());
    }
    state.counters["codec_s"] = CodecSeconds(data);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

}  // namespace

// Arguments: WebDAV (1) or FTP (0); the 100 MB file (1) or 1,000 small files (0).
BENCHMARK(BM_BackupRunBesideCurl)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
