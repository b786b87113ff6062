/*
 * Runs the two kinds of real backup server that RealStore stands for: an FTP server, which is a
 * Python script spawned as a child process, and an Apache WebDAV server, which a shell script sets
 * up in a folder of its own. Start brings a server up and writes the setting that points the
 * worker at it. Kill stops it with SIGKILL, so open transfers break off, and a later Start brings
 * it back over the same files. SetSpace changes the space the server reports: FTP takes a new
 * total only on restart, while WebDAV rewrites a quota file. MakeConnection builds a connection
 * whose credentials and backup folder match what Start set up.
 */
#include "support/real_store.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include "platform/file_system.h"
#include "shell/core/settings.h"
#include "storage/connection_ftp.h"
#include "storage/connection_webdav.h"
#include "support/env_file.h"
#include "support/run_program.h"

extern char** environ;

namespace qb::test {
namespace {

// The server scripts are found below the source tree that QUILLBANK_SOURCE_DIR names.
const std::string kSourceDir = QUILLBANK_SOURCE_DIR;

void Pause() {
  // This is the polling step. 200 tries of it, as in WaitUntilAccepts and the port-file loop, give
  // about ten seconds.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// Whether something accepts connections on 127.0.0.1:port.
bool Accepts(int port) {
  // A new socket is made for each attempt, because a socket whose connect failed cannot be used
  // for another try.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // This is true only when a listener completed the connection. A refused or failed connect gives
  // false.
  const bool accepted = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return accepted;
}

// Polls until Accepts matches `accepts`: true waits for a server to come up, false waits for it to
// be gone. The result is false after 200 tries of Pause.
bool WaitUntilAccepts(int port, bool accepts) {
  for (int i = 0; i < 200; ++i) {
    if (Accepts(port) == accepts) return true;
    Pause();
  }
  return false;
}

// ---- FTP: scripts/ftp_server.py, as the provider's servers answer ----

class FtpStore : public RealStore {
 public:
  // With port 0 the script picks the port and reports it through the port file.
  FtpStore(const std::string& workFolder, int port) : work_(workFolder), port_(port) {}
  ~FtpStore() override { Kill(); }

  const char* Kind() const override { return "FTP"; }

  bool Start(std::string& error) override {
    if (!CreateFolders(Folder())) {
      error = "cannot create " + Folder();
      return false;
    }
    const std::string portFile = work_ + "/port";
    // A port file left by the previous run would be read at once, before the new server listens.
    // Deleting it makes the loop below wait for this run's port.
    DeleteFileAt(portFile);
    CommandLine line({"/usr/bin/python3", kSourceDir + "/scripts/ftp_server.py", "--root", Root(),
                      "--user", "anna", "--port", std::to_string(port_), "--port-file", portFile,
                      "--passive-ports", "61500-61599", "--total-kb", std::to_string(totalKb_)});
    // The password reaches the script through its environment, not its visible arguments. The
    // child gets the environment as it is at the spawn. Unsetting it afterwards keeps it out of
    // later processes of the test.
    setenv("QUILLBANK_FTP_PASSWORD", "geheim", 1);
    // The server's own log goes to a file beside its root.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = work_ + "/server.log";
    // Standard error is opened in append mode, so every restart adds to the same log.
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // posix_spawn does not search PATH, so argv[0] must be a full path to the interpreter.
    const int spawned = posix_spawn(&pid_, line.Argv()[0], &actions, nullptr, line.Argv(), environ);
    posix_spawn_file_actions_destroy(&actions);
    unsetenv("QUILLBANK_FTP_PASSWORD");
    if (spawned != 0) {
      // pid_ is reset so that Kill does nothing when no server was spawned.
      pid_ = 0;
      error = "the FTP server script cannot be started";
      return false;
    }
    int port = 0;
    // A port file that is missing, empty or half written fails the extraction and leaves port at
    // 0, so the loop tries again. It gives up after about ten seconds.
    for (int i = 0; i < 200 && port == 0; ++i) {
      std::ifstream in(portFile);
      if (!(in >> port)) Pause();
    }
    // The child may still be running here. pid_ is still set, so Kill in the destructor stops it.
    if (port == 0) {
      error = "the FTP server did not come up; see " + log;
      return false;
    }
    // The port the server reported is written, not port_, which matters when port_ is 0.
    WriteSetting(kFTPServer, "127.0.0.1:" + std::to_string(port));
    return true;
  }

  void Kill() override {
    if (pid_ > 0) {
      // SIGKILL gives the server no chance to finish transfers. waitpid reaps it, so the process
      // is gone before a restart reuses the root and port.
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = 0;
    }
  }

  // The server counts the bytes below its root as used.
  bool SetSpace(int totalKb, int usedKb, std::string& error) override {
    // The total reaches the server only on the command line of the next Start. Used space is made
    // real as a file of usedKb*1024 bytes under the root but outside the backup folder. For
    // example, usedKb 3 writes 3072 bytes.
    totalKb_ = totalKb;
    std::ofstream(Root() + "/belegt.bin") << std::string(static_cast<size_t>(usedKb) * 1024, 'b');
    // A restart is needed because the total is passed only when the server is spawned.
    Kill();
    return Start(error);
  }

  std::unique_ptr<tQuillbankConnection> MakeConnection(tHost* host) const override {
    auto connection = std::make_unique<tQuillbankConnectionFTP>(host);
    connection->SetUserName("anna");
    connection->SetPassword("geheim");
    connection->SetBackupDir(RemoteFolder());
    // Short timeouts keep a connection to a killed server from holding a test up for long.
    connection->Session().connectTimeoutMs = 5000;
    connection->Session().transferTimeoutMs = 5000;
    return connection;
  }
  std::string RemoteFolder() const override { return "sicherung"; }
  std::string Folder() const override { return Root() + "/" + RemoteFolder(); }

 private:
  std::string Root() const { return work_ + "/root"; }

  std::string work_;
  int port_;
  // The total passed as --total-kb until SetSpace changes it.
  int totalKb_ = 1048576;
  pid_t pid_ = 0;
};

// ---- WebDAV: Apache with mod_dav and the provider's USERINFO ----

class DavStore : public RealStore {
 public:
  DavStore() {
    std::random_device random;
    // The folder is named by process id plus a random number, so test processes running side by
    // side get separate servers.
    dir_ = "/tmp/qbdav-" + std::to_string(getpid()) + "-" + std::to_string(random() % 1000000);
  }
  ~DavStore() override {
    // The stop script runs only if the start script succeeded once.
    if (started_) RunProgram("/bin/bash", {kSourceDir + "/scripts/http-servers.sh", "stop", dir_});
  }

  const char* Kind() const override { return "WebDAV"; }

  // Only the first Start runs the setup script. Later ones restart Apache directly from the
  // configuration the script left in dir_. Kill leaves the killed server's pid file behind, so it
  // is removed first.
  bool Start(std::string& error) override {
    if (!started_) return StartFirst(error);
    DeleteFileAt(dir_ + "/run/httpd.pid");
    const ProgramResult result =
        RunProgram("/usr/sbin/apache2", {"-f", dir_ + "/httpd.conf", "-k", "start"});
    // A zero exit code is not enough; the port must also accept connections before the server
    // counts as started.
    if (result.exitCode != 0 || !WaitUntilAccepts(port_, true)) {
      error = "Apache did not start again: " + result.err;
      return false;
    }
    return true;
  }

  void Kill() override {
    // The pid comes from Apache's pid file. With no file or no number, there is nothing to kill.
    std::ifstream in(dir_ + "/run/httpd.pid");
    pid_t pid = 0;
    if (!(in >> pid) || pid <= 0) return;
    // The server and its workers share a process group.
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    // This waits until the port no longer accepts, so a Start right afterwards cannot mistake the
    // dying listener for the new one.
    WaitUntilAccepts(port_, false);
  }

  bool SetSpace(int totalKb, int usedKb, std::string& error) override {
    const std::string file = dir_ + "/quota.txt";
    // The values are written in bytes. The 64-bit cast keeps them from overflowing: StartFirst's
    // 10*1024*1024 KB becomes 10737418240 bytes, which is past the int range. No restart is done;
    // the new file is what the server reports from now on.
    std::ofstream(file) << static_cast<std::int64_t>(totalKb) * 1024 << ","
                        << static_cast<std::int64_t>(usedKb) * 1024 << ",107374182400,0";
    // The file is made readable for every user, so the server's user can read it whatever the
    // umask was.
    if (chmod(file.c_str(), 0644) != 0) {
      error = "cannot write " + file;
      return false;
    }
    return true;
  }

  std::unique_ptr<tQuillbankConnection> MakeConnection(tHost* host) const override {
    auto connection = std::make_unique<tQuillbankConnectionWebDAV>(host);
    connection->SetUserName(user_);
    connection->SetPassword(password_);
    connection->SetBackupDir(RemoteFolder());
    return connection;
  }
  std::string RemoteFolder() const override { return "Quillbank/pc"; }
  std::string Folder() const override { return davRoot_ + "/" + RemoteFolder(); }

 private:
  bool StartFirst(std::string& error) {
    const ProgramResult result =
        RunProgram("/bin/bash", {kSourceDir + "/scripts/http-servers.sh", "start", dir_});
    if (result.exitCode != 0) {
      error = "the WebDAV test server did not start: " + result.err;
      return false;
    }
    // started_ is set as soon as the script succeeds, so the destructor stops the server even if a
    // later step here fails.
    started_ = true;
    auto values = ReadEnvFile(dir_ + "/servers.env");
    const std::string url = values["QB_HTTP_DAV_URL"];
    user_ = values["QB_HTTP_USER"];
    password_ = values["QB_HTTP_PASSWORD"];
    davRoot_ = values["QB_HTTP_DAV_ROOT"];
    const auto colon = url.rfind(':');
    port_ = colon == std::string::npos ? 0 : std::atoi(url.c_str() + colon + 1);
    WriteSetting(kWebDAVBasis, url);
    // The server creates the folders, so that it owns them.
    tQuillbankConnectionWebDAV root(nullptr);
    root.SetUserName(user_);
    root.SetPassword(password_);
    root.Connect(url, false, false, false);
    // "Quillbank" is made before "Quillbank/pc", because the nested folder needs its parent.
    if (root.MakeDir("Quillbank", "") != crOk || root.MakeDir(RemoteFolder(), "") != crOk) {
      error = "cannot create the backup folder: " + root.GetLastText();
      return false;
    }
    // The first quota file reports nothing used.
    return SetSpace(10 * 1024 * 1024, 0, error);
  }

  std::string dir_;
  bool started_ = false;
  int port_ = 0;
  std::string user_, password_, davRoot_;
};

}  // namespace

void RealStore::PutFile(const std::string& name, const std::string& content) const {
  const std::string path = Folder() + "/" + name;
  // The file lands in the server's copy of the backup folder, where the connection will see it
  // under RemoteFolder.
  std::ofstream(path) << content;
  // The mode is set explicitly, because the mode that ofstream creates with depends on the umask.
  chmod(path.c_str(), 0644);
}

std::unique_ptr<RealStore> MakeRealStore(const std::string& kind, const std::string& workFolder) {
  // Only FTP uses workFolder, and it starts on any free port. Every other kind gives a WebDAV
  // store.
  if (kind == "FTP") return MakeFtpStore(workFolder, 0);
  return std::make_unique<DavStore>();
}

std::unique_ptr<RealStore> MakeFtpStore(const std::string& workFolder, int port) {
  return std::make_unique<FtpStore>(workFolder, port);
}

}  // namespace qb::test
