// The program beside the backup tools people would pick instead, and beside the bare work,
// each pair in one run over the same bytes and the same loopback server (the test Apache of
// scripts/http-servers.sh, found through QUILLBANK_TEST_HTTP_ENV):
//
// - BM_FirstBackupOfATree: a copy of /usr/share/doc and /usr/include, backed up by
//   `quillbank-cli sichern` into a fresh backup set, by duplicity (full, encrypted with a
//   passphrase) and by restic (through rclone's WebDAV remote); then the full restore of each.
//   Counters: seconds of each, ratio_duplicity and ratio_restic (ours / theirs); the CPU
//   seconds of each program and of the server meanwhile, and floor_ratio_duplicity: ours
//   with all that CPU spread over every core, against duplicity's seconds.
// - BM_SmallFilesBesideCurl: 1,000 files of 10 KB: our backup and restore beside curl
//   uploading and downloading the finished objects (medians of five adjacent rounds).
// - BM_OneLargeFileBesideZlib: one file of 100 MB: our backup beside zlib at level 9 over the
//   same bytes on one core, in this process.
// - BM_ManySmallFiles: 10,000 and 100,000 files: the first backup's seconds per file, and a
//   check that finds nothing beside `find -printf` with the files' facts (medians of five
//   adjacent rounds).
//
// Each runs the programs as a user would, as separate processes; the data is made once in
// $TMPDIR/quillbank-bench-peers and kept.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/http_servers.h"
#include "support/run_program.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using tArgs = std::vector<std::string>;

std::string Base() {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/quillbank-bench-peers";
}

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The CPU seconds the test Apache has spent so far: its main process and its children
// (the workers, and those it has reaped).
double ServerCpuSeconds() {
  const fs::path dir = fs::path(qb::test::Apache().davRoot).parent_path();
  long main = 0;
  std::ifstream(dir / "run" / "httpd.pid") >> main;
  if (main <= 0) return 0;
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  double seconds = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    std::ifstream in(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // Fields after the command's closing parenthesis: state ppid ... utime stime cutime cstime.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(text.substr(close + 2));
    std::string state;
    long ppid = 0;
    fields >> state >> ppid;
    const long pid = std::stol(name);
    if (pid != main && ppid != main) continue;
    std::string skip;
    for (int i = 0; i < 9; ++i)
      fields >> skip;  // pgrp .. cmajflt
    long utime = 0, stime = 0, cutime = 0, cstime = 0;
    fields >> utime >> stime >> cutime >> cstime;
    seconds += static_cast<double>(utime + stime + cutime + cstime) / tick;
  }
  return seconds;
}

// Runs a program (no shell) with its output thrown away; its seconds (and, when asked, its
// peak resident memory in megabytes and the CPU seconds of it and the programs it started).
// Raises when it fails.
double Run(const tArgs& args, const std::string& what, double* peakMegabytes = nullptr,
           double* cpuSeconds = nullptr) {
  qb::test::CommandLine line(args);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, (Base() + "/last-error.txt").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, line.Argv()[0], &actions, nullptr, line.Argv(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error(what + ": cannot start " + args[0]);
  int status = 0;
  struct rusage usage {};
  while (wait4(pid, &status, 0, &usage) < 0) {
  }
  if (peakMegabytes) *peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
  if (cpuSeconds)
    *cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  const double seconds = Seconds(start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error(what + " failed (see " + Base() + "/last-error.txt)");
  return seconds;
}

// A copy of what a developer's machine holds: documentation and headers.
std::string Tree() {
  const std::string tree = Base() + "/tree";
  if (fs::exists(tree + ".complete")) return tree;
  fs::remove_all(tree);
  fs::create_directories(tree);
  Run({"cp", "-a", "/usr/share/doc", tree + "/doc"}, "copying /usr/share/doc");
  Run({"cp", "-a", "/usr/include", tree + "/include"}, "copying /usr/include");
  std::ofstream(tree + ".complete") << "1";
  return tree;
}

// `count` files of `size` random bytes in folders of 1,000.
std::string Files(int count, std::size_t size) {
  const std::string folder = Base() + "/files" + std::to_string(count) + "x" + std::to_string(size);
  if (fs::exists(folder + ".complete")) return folder;
  fs::remove_all(folder);
  std::mt19937 random(3);
  std::string bytes(size, '\0');
  for (int i = 0; i < count; ++i) {
    const std::string sub = folder + "/teil" + std::to_string(i / 1000);
    if (i % 1000 == 0) fs::create_directories(sub);
    for (char& c : bytes)
      c = static_cast<char>(random() & 0xFF);
    std::ofstream(sub + "/datei" + std::to_string(i) + ".bin", std::ios::binary) << bytes;
  }
  std::ofstream(folder + ".complete") << "1";
  return folder;
}

// A fresh folder below the Apache's WebDAV folder with room enough (its name is letters,
// digits and underscores: the server picks the quota answer by it); its URL.
std::string ServerFolder(const std::string& name) {
  const qb::test::ApacheServer& apache = qb::test::Apache();
  fs::remove_all(apache.davRoot + "/" + name);
  Run({"curl", "-s", "-f", "-u", apache.user + ":" + apache.password, "-X", "MKCOL",
       apache.davUrl + name + "/"},
      "making the server folder");
  std::ofstream(apache.quotaDir + "/" + name + ".txt") << "1073741824000,0,10737418240000,0";
  fs::permissions(apache.quotaDir + "/" + name + ".txt",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                      fs::perms::others_read);
  return apache.davUrl + name + "/";
}

// Our command-line program with a data folder of the benchmark's.
class tOurs {
 public:
  explicit tOurs(const std::string& name) : name_(name), home_(Base() + "/home-" + name) {
    const qb::test::ApacheServer& apache = qb::test::Apache();
    setenv("QUILLBANK_ONLINE", "1", 1);
    setenv("QUILLBANK_PASSWORT", apache.password.c_str(), 1);
    setenv("QUILLBANK_SCHLUESSELWORT", "Benchmark 2026", 1);
    fs::remove_all(home_);
    const std::string url = ServerFolder("peers_" + name);
    Cli({"einrichten", "--art", "webdav", "--benutzer", apache.user, "--adresse", url,
         "--backupsatz", "b"});
  }
  double Cli(const tArgs& args, double* peakMegabytes = nullptr, double* cpuSeconds = nullptr) {
    tArgs all = {QUILLBANK_CLI_PATH, "--home", home_ + "/data", "--config",
                 home_ + "/registry.reg"};
    all.insert(all.end(), args.begin(), args.end());
    return Run(all, "quillbank-cli " + args.front(), peakMegabytes, cpuSeconds);
  }
  double Backup(const std::string& folder, double* peakMegabytes = nullptr,
                double* cpuSeconds = nullptr) {
    Cli({"regel-neu", "--art", "sofort", folder + "/*/*.*"});
    return Cli({"sichern"}, peakMegabytes, cpuSeconds);
  }
  double Restore(const std::string& folder, double* cpuSeconds = nullptr) {
    fs::remove_all(home_ + "/back");
    return Cli({"wiederherstellen", folder, "--als", home_ + "/back"}, nullptr, cpuSeconds);
  }
  std::string ObjectFolder() const {
    return qb::test::Apache().davRoot + "/peers_" + name_ + "/Quillbank/b";
  }

 private:
  std::string name_;
  std::string home_;
};

// What one run cost: its seconds, its CPU seconds (with the programs it started) and the
// server's CPU seconds meanwhile. Client and server share the machine's cores, so no run
// can take less than all of that CPU time spread over every core (`Floor`).
struct tCost {
  double seconds = 0;
  double cpu = 0;
  double server = 0;
  double Floor() const {
    return (cpu + server) / std::max(1u, std::thread::hardware_concurrency());
  }
};

template <typename tRunner>
tCost Measure(tRunner run) {
  tCost cost;
  const double server = ServerCpuSeconds();
  cost.seconds = run(&cost.cpu);
  cost.server = ServerCpuSeconds() - server;
  return cost;
}

void Report(benchmark::State& state, const std::string& name, const tCost& cost) {
  state.counters[name + "_s"] = cost.seconds;
  state.counters[name + "_cpu_s"] = cost.cpu;
  state.counters[name + "_server_cpu_s"] = cost.server;
}

void BM_FirstBackupOfATree(benchmark::State& state) {
  const qb::test::ApacheServer& apache = qb::test::Apache();
  const std::string tree = Tree();
  for (auto _ : state) {
    tOurs ours("tree");
    const tCost oursBackupCost =
        Measure([&](double* cpu) { return ours.Backup(tree, nullptr, cpu); });
    const tCost oursRestoreCost = Measure([&](double* cpu) { return ours.Restore(tree, cpu); });
    const double oursBackup = oursBackupCost.seconds;
    const double oursRestore = oursRestoreCost.seconds;

    // duplicity: a full backup to the same server, encrypted with a passphrase.
    const std::string dupUrl = ServerFolder("peers_duplicity");
    const std::string hostPort = apache.base.substr(apache.base.find("://") + 3);
    const std::string target = "webdav://" + apache.user + ":" + apache.password + "@" + hostPort +
                               "/dav/peers_duplicity/";
    setenv("PASSPHRASE", "Benchmark 2026", 1);
    fs::remove_all(Base() + "/duplicity-archive");
    const tCost dupBackupCost = Measure([&](double* cpu) {
      return Run({"duplicity", "full", "--archive-dir", Base() + "/duplicity-archive", "--name",
                  "peers", tree, target},
                 "duplicity backup", nullptr, cpu);
    });
    fs::remove_all(Base() + "/duplicity-back");
    const tCost dupRestoreCost = Measure([&](double* cpu) {
      return Run({"duplicity", "restore", "--archive-dir", Base() + "/duplicity-archive", "--name",
                  "peers", target, Base() + "/duplicity-back"},
                 "duplicity restore", nullptr, cpu);
    });
    const double dupBackup = dupBackupCost.seconds;
    const double dupRestore = dupRestoreCost.seconds;

    // restic through rclone's WebDAV remote, as a user would reach a WebDAV space.
    ServerFolder("peers_restic");
    setenv("RCLONE_CONFIG_DAV_TYPE", "webdav", 1);
    setenv("RCLONE_CONFIG_DAV_URL", apache.davUrl.c_str(), 1);
    setenv("RCLONE_CONFIG_DAV_USER", apache.user.c_str(), 1);
    setenv("RESTIC_PASSWORD", "Benchmark 2026", 1);
    setenv("RCLONE_CONFIG", (Base() + "/rclone.conf").c_str(), 1);
    {
      // rclone wants its password obscured.
      const std::string obscured = Base() + "/obscured.txt";
      std::system(("rclone obscure '" + apache.password + "' > " + obscured).c_str());
      std::string line;
      std::ifstream(obscured) >> line;
      setenv("RCLONE_CONFIG_DAV_PASS", line.c_str(), 1);
    }
    Run({"restic", "-q", "-r", "rclone:dav:peers_restic", "init"}, "restic init");
    const tCost resticBackupCost = Measure([&](double* cpu) {
      return Run({"restic", "-q", "-r", "rclone:dav:peers_restic", "backup", tree}, "restic backup",
                 nullptr, cpu);
    });
    fs::remove_all(Base() + "/restic-back");
    const tCost resticRestoreCost = Measure([&](double* cpu) {
      return Run({"restic", "-q", "-r", "rclone:dav:peers_restic", "restore", "latest", "--target",
                  Base() + "/restic-back"},
                 "restic restore", nullptr, cpu);
    });
    const double resticBackup = resticBackupCost.seconds;
    const double resticRestore = resticRestoreCost.seconds;

    state.SetIterationTime(oursBackup);
    state.counters["ratio_duplicity"] = oursBackup / dupBackup;
    state.counters["ratio_restic"] = oursBackup / resticBackup;
    state.counters["restore_ratio_duplicity"] = oursRestore / dupRestore;
    state.counters["restore_ratio_restic"] = oursRestore / resticRestore;
    // Where the CPU goes: ours pays the server for one request per object.
    Report(state, "ours", oursBackupCost);
    Report(state, "duplicity", dupBackupCost);
    Report(state, "restic", resticBackupCost);
    Report(state, "restore_ours", oursRestoreCost);
    Report(state, "restore_duplicity", dupRestoreCost);
    Report(state, "restore_restic", resticRestoreCost);
    state.counters["floor_ratio_duplicity"] = oursBackupCost.Floor() / dupBackup;
    state.counters["restore_floor_ratio_duplicity"] = oursRestoreCost.Floor() / dupRestore;
  }
}
BENCHMARK(BM_FirstBackupOfATree)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void BM_SmallFilesBesideCurl(benchmark::State& state) {
  const qb::test::ApacheServer& apache = qb::test::Apache();
  const std::string files = Files(1000, 10240);
  // A second of work each: the medians of adjacent rounds, so that a moment of other work on
  // the machine does not decide the ratio.
  constexpr int kRounds = 5;
  for (auto _ : state) {
    std::vector<double> backups, restores, puts, gets;
    for (int round = 0; round < kRounds; ++round) {
      tOurs ours("small");
      backups.push_back(ours.Backup(files));
      restores.push_back(ours.Restore(files));
      // curl moves the same objects, one connection for all of them.
      const std::string url = ServerFolder("peers_curl");
      std::ofstream put(Base() + "/curl-put.cfg");
      std::ofstream get(Base() + "/curl-get.cfg");
      for (const auto& entry : fs::directory_iterator(ours.ObjectFolder())) {
        const std::string name = entry.path().filename().string();
        put << "upload-file = \"" << entry.path().string() << "\"\nurl = \"" << url << name
            << "\"\noutput = \"/dev/null\"\n";
        get << "url = \"" << url << name << "\"\noutput = \"/dev/null\"\n";
      }
      put.close();
      get.close();
      const std::string user = apache.user + ":" + apache.password;
      puts.push_back(
          Run({"curl", "-s", "-f", "-u", user, "-K", Base() + "/curl-put.cfg"}, "curl PUT"));
      gets.push_back(
          Run({"curl", "-s", "-f", "-u", user, "-K", Base() + "/curl-get.cfg"}, "curl GET"));
    }
    const double backup = Median(backups);
    const double restore = Median(restores);
    const double curlPut = Median(puts);
    const double curlGet = Median(gets);
    state.SetIterationTime(backup);
    state.counters["ours_s"] = backup;
    state.counters["curl_s"] = curlPut;
    state.counters["ratio_curl"] = backup / curlPut;
    state.counters["restore_ours_s"] = restore;
    state.counters["restore_curl_s"] = curlGet;
    state.counters["restore_ratio_curl"] = restore / curlGet;
  }
}
BENCHMARK(BM_SmallFilesBesideCurl)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

void BM_OneLargeFileBesideZlib(benchmark::State& state) {
  // 100 MB: half random, half text.
  const std::string folder = Base() + "/large";
  const std::string file = folder + "/sub/gross.bin";
  if (!fs::exists(file)) {
    fs::create_directories(folder + "/sub");
    std::mt19937 random(7);
    std::ofstream out(file, std::ios::binary);
    std::string piece(1 << 20, '\0');
    for (int mb = 0; mb < 100; ++mb) {
      for (char& c : piece)
        c = mb < 50 ? static_cast<char>(random() & 0xFF)
                    : "Sicherung Datei Ordner \n"[random() % 24];
      out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    }
  }
  for (auto _ : state) {
    tOurs ours("large");
    double peak = 0;
    const double backup = ours.Backup(folder, &peak);
    // zlib at level 9 on one core over the same bytes.
    std::ifstream in(file, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
    const auto start = std::chrono::steady_clock::now();
    uLongf size = compressBound(bytes.size());
    std::vector<unsigned char> out(size);
    compress2(out.data(), &size, bytes.data(), bytes.size(), 9);
    const double zlib = Seconds(start);
    state.SetIterationTime(backup);
    state.counters["ours_s"] = backup;
    state.counters["zlib9_one_core_s"] = zlib;
    state.counters["ratio_zlib"] = backup / zlib;
    state.counters["ours_peak_mb"] = peak;
  }
}
BENCHMARK(BM_OneLargeFileBesideZlib)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

void BM_ManySmallFiles(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string files = Files(count, 200);
  for (auto _ : state) {
    tOurs ours("many" + std::to_string(count));
    const double backup = ours.Backup(files);
    // A check takes a fraction of a second: the medians of adjacent rounds.
    std::vector<double> checks;
    std::vector<double> finds;
    for (int round = 0; round < 5; ++round) {
      checks.push_back(ours.Cli({"sichern"}));
      finds.push_back(Run({"find", files, "-type", "f", "-printf", "%p %s %T@\n"}, "find"));
    }
    const double check = Median(checks);
    const double find = Median(finds);
    state.SetIterationTime(backup);
    state.counters["backup_s"] = backup;
    state.counters["ms_per_file"] = 1000.0 * backup / count;
    state.counters["check_s"] = check;
    state.counters["find_s"] = find;
    state.counters["ratio_check_find"] = check / find;
  }
}
BENCHMARK(BM_ManySmallFiles)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace
