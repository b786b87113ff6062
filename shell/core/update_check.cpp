#include "shell/core/update_check.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <optional>
#include <streambuf>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/name_policy.h"
#include "platform/registry_file.h"
#include "platform/secret_environment.h"
#include "platform/text.h"
#include "shell/core/paths.h"
#include "shell/core/settings.h"

namespace qb {
namespace {

constexpr std::int32_t kCancelledStatus = 12017;  // the internet layer's "cancelled"
constexpr std::int32_t kLocalFileStatus = 12900;  // the answer could not be stored
// A description is a few short lines; more than this is not read.
constexpr std::size_t kMaxDescription = 65536;

constexpr const char* kStatus = "Status";
constexpr const char* kRemoteFile = "RemoteFile";
constexpr const char* kExePath = "ExePath";
constexpr const char* kLocalFile = "LocalFile";
constexpr const char* kNoExitMsg = "NoExitMsg";
constexpr const char* kTestServer = "TestServer";

// An output stream that keeps the first `limit` bytes written to it and drops the rest.
class tBoundedStream : public std::ostream {
 public:
  explicit tBoundedStream(std::size_t limit) : std::ostream(&buffer_) { buffer_.limit = limit; }
  const std::string& Text() const { return buffer_.text; }

 private:
  struct tBuffer : std::streambuf {
    std::string text;
    std::size_t limit = 0;
    int_type overflow(int_type c) override {
      if (!traits_type::eq_int_type(c, traits_type::eof()) && text.size() < limit)
        text.push_back(traits_type::to_char_type(c));
      return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* data, std::streamsize count) override {
      const std::size_t room = limit - std::min(limit, text.size());
      text.append(data, std::min(room, static_cast<std::size_t>(count)));
      return count;
    }
  };
  tBuffer buffer_;
};

// The value of the first "name=value" line of that name (names compare without regard to
// case, blanks around both are ignored); nothing when there is no such line.
std::optional<std::string> DescriptionValue(std::string_view text, std::string_view name) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    if (EqualsNoCase(Trim(line.substr(0, equals)), name))
      return std::string(Trim(line.substr(equals + 1)));
  }
  return std::nullopt;
}

// A decimal number; 0 when the text is not one.
std::int64_t NumberOr0(std::string_view text) {
  return ParseInteger<std::int64_t>(Trim(text), true).value_or(0);
}

// ---- the shared registry key ----

class tSharedKey {
 public:
  explicit tSharedKey(const std::string& product) : key_(UpdateRegistryKey(product)) {}

  // The value as text (a DWORD value in decimal); nothing when the key or value is missing.
  std::optional<std::string> Read(const char* name) const {
    const tRegistry registry = tRegistryFile(Settings().RegistryFile()).Read();
    const tRegValue* value = registry.FindValue(RegKeyPath(tRegHive::CurrentUser, key_), name);
    if (!value) return std::nullopt;
    if (value->type == tRegType::Dword) return std::to_string(value->dword);
    return value->text;
  }
  bool Write(const char* name, const std::string& text) {
    return Settings().WriteString(tRegHive::CurrentUser, key_, name, text);
  }

 private:
  std::string key_;
};

// The update server's folder: "TestServer" when it is set, else the base address; with a
// trailing "/".
std::string ServerFolder(const tSharedKey& key, const std::string& baseAddress) {
  const std::string testServer = key.Read(kTestServer).value_or("");
  return IncludeSlash(testServer.empty() ? baseAddress : testServer);
}

std::int64_t LocalBuild(const std::string& versionFile) {
  if (versionFile.empty()) return ProgramBuild();
  if (!IsExistingFile(versionFile)) return 0;
  std::ifstream in(versionFile, std::ios::binary);
  std::string text(kMaxDescription, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return NumberOr0(DescriptionValue(text, "build").value_or(""));
}

// The result of a request that did not deliver a usable answer; nothing when it did.
std::optional<std::int32_t> FailedRequest(std::int32_t status) {
  if (status == kCancelledStatus) return kUpdateCancelled;
  if (status >= 300) return status;
  return std::nullopt;
}

// Starts the program `file` (with "/s" when silent) in a new session, detached from this
// process (a grandchild, so nothing is left to wait for), with the environment of this
// process less the secrets (platform/secret_environment.h). True when the program began.
bool StartDetached(const std::string& file, bool silent) {
  std::string path = file;
  std::string silentArg = "/s";
  std::vector<char*> argv = {path.data()};
  if (silent) argv.push_back(silentArg.data());
  argv.push_back(nullptr);
  // Made before the fork: the child may only make async-signal-safe calls.
  std::vector<std::string> environment = EnvironmentWithoutSecrets();
  std::vector<char*> envp;
  for (std::string& entry : environment)
    envp.push_back(entry.data());
  envp.push_back(nullptr);

  int report[2];  // the grandchild reports a failed exec through this pipe
  if (pipe2(report, O_CLOEXEC) != 0) return false;
  const pid_t child = fork();
  if (child < 0) {
    close(report[0]);
    close(report[1]);
    return false;
  }
  if (child == 0) {
    // Only async-signal-safe calls from here on.
    close(report[0]);
    setsid();
    const pid_t grandchild = fork();
    if (grandchild != 0) _exit(grandchild < 0 ? 1 : 0);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(argv[0], argv.data(), envp.data());
    const int error = errno;
    ssize_t ignored = write(report[1], &error, sizeof error);
    (void)ignored;
    _exit(127);
  }
  close(report[1]);
  int childStatus = 0;
  while (waitpid(child, &childStatus, 0) < 0 && errno == EINTR) {
  }
  int error = 0;
  ssize_t got = 0;
  do {
    got = read(report[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  const bool forked = WIFEXITED(childStatus) && WEXITSTATUS(childStatus) == 0;
  return forked && got == 0;  // the pipe closed on a successful exec
}

}  // namespace

std::string UpdateCodeText(std::int32_t code) {
  switch (code) {
    case 0:
      return "Der Vorgang wurde erfolgreich abgeschlossen.";
    case 1:
      return "Der Vorgang wurde durch den Benutzer abgebrochen.";
    case 2:
      return "Der Registry-Schlüssel wurde nicht gefunden.";
    case 3:
      return "Es liegt kein Update vor.";
    case 4:
      return "Ein Update liegt vor!";
    case 5:
      return "Ein verpflichtendes Update liegt vor! Die Anwendung kann erst wieder benutzt "
             "werden, wenn das Update ausgeführt wurde!";
    case 6:
      return "Das Update wurde heruntergeladen.";
    case 7:
      return "Die Anwendung muß jetzt beendet werden, weil ein Update zur Ausführung ansteht.";
    case 100:
      return "Ein unbekannter Fehler ist aufgetreten.";
    case 101:
      return "Es ist keine Wininet.dll vorhanden!";
    case 102:
      return "Die vom Server erhaltene Antwort ist leer.";
    case 103:
      return "Die Versionskennung der Anwendung konnte nicht ermittelt werden.";
    case 104:
      return "Die Versionskennung des Updates auf dem Updateserver konnte nicht ermittelt "
             "werden.";
    case 105:
      return "Die heruntergeladene Installationsdatei für das Update konnte nicht gespeichert "
             "werden.";
    case 106:
      return "Beim Zugriff auf die Windows Registrierdatenbank trat ein Fehler auf.";
    case 107:
      return "Die Installationsdatei zur Ausführung des Updates konnte nicht unter dem "
             "erwarteten Pfad und Dateinamen gefunden werden.";
    default:
      return std::to_string(code);
  }
}

std::string UpdateProductId(bool webDav) {
  return webDav ? "quillbank_webdav" : "quillbank_ftp";
}

std::string UpdateProductIdFromSettings() {
  return UpdateProductId(ReadSetting(kWebDAV));
}

std::string UpdateRegistryKey(const std::string& product) {
  return "software\\Tarnwick\\update\\" + product;
}

std::string ProgramFilePath() {
  std::vector<char> buffer(4096);
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  return n > 0 ? std::string(buffer.data(), static_cast<std::size_t>(n)) : std::string();
}

std::int32_t CheckForUpdate(const std::string& product, const std::string& baseAddress,
                            const std::string& versionFile, const tUpdateProgress& progress,
                            tUpdateHttp& http) {
  tSharedKey key(product);
  const std::int64_t stored = NumberOr0(key.Read(kStatus).value_or(""));
  if (stored == kUpdateAvailable || stored == kUpdateMandatory || stored == kUpdateDownloaded)
    return static_cast<std::int32_t>(stored);
  if (!http.Available()) return kUpdateNoInternet;

  const std::int64_t localBuild = LocalBuild(versionFile);
  const std::string url = ServerFolder(key, baseAddress) + LowerCase(product) + ".upi";
  tBoundedStream body(kMaxDescription);
  const std::int32_t status = http.Get(url, body, progress);

  std::int32_t result = kUpdateNone;
  std::string remoteFile;
  if (const auto failed = FailedRequest(status)) {
    result = *failed;
  } else if (body.Text().empty()) {
    result = kUpdateEmptyAnswer;
  } else {
    const std::string& text = body.Text();
    const std::int64_t remoteBuild = NumberOr0(DescriptionValue(text, "build").value_or(""));
    const bool mandatory = DescriptionValue(text, "forceupdate").value_or("") == "1";
    remoteFile = DescriptionValue(text, "updatefile").value_or("");
    if (remoteBuild > localBuild) result = mandatory ? kUpdateMandatory : kUpdateAvailable;
  }

  if (!key.Write(kStatus, std::to_string(result)) || !key.Write(kRemoteFile, remoteFile) ||
      !key.Write(kExePath, ProgramFilePath()))
    return kUpdateRegistryWriteFailed;
  return result;
}

std::int32_t DownloadUpdate(const std::string& product, const std::string& baseAddress,
                            const tUpdateProgress& progress, tUpdateHttp& http) {
  if (!http.Available()) return kUpdateNoInternet;
  tSharedKey key(product);
  std::int32_t result = kUpdateDownloaded;
  const std::optional<std::string> remoteFile = key.Read(kRemoteFile);
  if (!remoteFile || Trim(*remoteFile).empty()) {
    result = kUpdateRegistryMissing;
  } else {
    const std::string url = ServerFolder(key, baseAddress) + LowerCase(*remoteFile);
    // A new file of our own (never one that another process made in between), executable
    // by its owner only: it is the installer to be started.
    const std::string local = UniqueTempName("update", "exe");
    int fd =
        local.empty() ? -1 : open(local.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
    if (fd < 0) {
      result = kUpdateRegistryWriteFailed;
    } else {
      close(fd);
      std::ofstream out(local, std::ios::binary | std::ios::trunc);
      const std::int32_t status = out ? http.Get(url, out, progress) : kLocalFileStatus;
      out.close();
      const bool written = !out.fail();
      if (status == kLocalFileStatus || !written) {
        result = kUpdateRegistryWriteFailed;
      } else if (const auto failed = FailedRequest(status)) {
        result = *failed;
      } else if (FileSizeOf(local) <= 0) {
        result = kUpdateEmptyAnswer;
      } else if (!key.Write(kLocalFile, local)) {
        result = kUpdateRegistryWriteFailed;
      }
      if (result != kUpdateDownloaded) DeleteFileAt(local);
    }
  }
  if (!key.Write(kStatus, std::to_string(result))) return kUpdateRegistryWriteFailed;
  return result;
}

std::int32_t StartInstaller(const std::string& product, bool silent, bool noExitMessage) {
  tSharedKey key(product);
  std::int32_t result = kUpdateInstallerStarted;
  const std::optional<std::string> localFile = key.Read(kLocalFile);
  if (!localFile) {
    result = kUpdateRegistryMissing;
  } else if (localFile->empty() || !IsExistingFile(*localFile)) {
    result = kUpdateInstallerMissing;
  } else if (noExitMessage && !key.Write(kNoExitMsg, "True")) {
    result = kUpdateRegistryWriteFailed;
  } else if (!StartDetached(*localFile, silent)) {
    result = kUpdateInstallerNotStarted;
  }
  // Once the installer runs, the program must end for it whatever the registry says.
  if (!key.Write(kStatus, std::to_string(result)) && result != kUpdateInstallerStarted)
    return kUpdateRegistryWriteFailed;
  return result;
}

}  // namespace qb
