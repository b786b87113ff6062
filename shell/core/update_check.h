#pragma once
// The update check: asks the provider's update server whether a newer build of the program
// exists, downloads the installer and starts it.
//
// Every step keeps its state in a registry key shared with the provider's separate update
// manager, HKEY_CURRENT_USER "software\Tarnwick\update\<product>", as string values:
// "Status" (the last result code), "RemoteFile" (the installer's name on the server),
// "ExePath" (the program's own path), "LocalFile" (the downloaded installer), "NoExitMsg"
// ("True" when the caller ends itself without a further message) and "TestServer" (read
// only: when not empty it replaces the update server's base address).
//
// The server describes the newest build as name=value lines: "build" (decimal build
// number), "forceupdate" ("1": the update is mandatory), "updatefile" (the installer's file
// name on the server).
//
// The requests go through the internet layer the caller hands in (tUpdateHttp), so that
// this part needs nothing of the storage layer; storage/update_http.h has the one of the
// program.

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

namespace qb {

// Result codes of the three steps. A code of 300 and above is the HTTP status (or the
// internet layer's error number) of a failed request.
enum tUpdateCode : std::int32_t {
  kUpdateDone = 0,
  kUpdateCancelled = 1,
  kUpdateRegistryMissing = 2,
  kUpdateNone = 3,
  kUpdateAvailable = 4,
  kUpdateMandatory = 5,
  kUpdateDownloaded = 6,
  kUpdateInstallerStarted = 7,
  kUpdateRegistryWriteFailed = 100,
  kUpdateNoInternet = 101,
  kUpdateEmptyAnswer = 102,
  kUpdateNoLocalVersion = 103,
  kUpdateNoRemoteVersion = 104,
  kUpdateSaveFailed = 105,
  kUpdateRegistryError = 106,
  kUpdateInstallerMissing = 107,
  kUpdateInstallerNotStarted = 108,
};

// The German text of a code; a code without a text is given as its decimal number.
std::string UpdateCodeText(std::int32_t code);

// "quillbank_webdav" for the WebDAV kind, else "quillbank_ftp".
std::string UpdateProductId(bool webDav);
// The product of the settings ("WebDAV").
std::string UpdateProductIdFromSettings();
// "software\Tarnwick\update\" + product (below HKEY_CURRENT_USER).
std::string UpdateRegistryKey(const std::string& product);

// The build number of the running program (the fourth part of its version).
std::int32_t ProgramBuild();
// The full path of the running program.
std::string ProgramFilePath();

// Called while a request runs with the transferred fraction (0..1); false cancels it.
using tUpdateProgress = std::function<bool(double fraction)>;

// What the update check needs of the internet layer.
class tUpdateHttp {
 public:
  virtual ~tUpdateHttp() = default;
  // Whether requests can be made at all (the internet library is there).
  virtual bool Available() = 0;
  // GET of `url`, bypassing caches; the answer body goes to `body`, `progress` (may be
  // empty) is called on every pass of the wait. Returns the HTTP status, or the internet
  // layer's error number (12017 when `progress` cancelled it).
  virtual std::int32_t Get(const std::string& url, std::ostream& body,
                           const tUpdateProgress& progress) = 0;
};

// Asks the server for the newest build. Returns a stored "Status" of 4, 5 or 6 unchanged
// (an earlier check or download is still pending); 101 without the internet layer; else
// the request's result: 5 (newer and mandatory), 4 (newer), 3 (no update), 102 (empty
// answer), 1 (cancelled) or the failed request's status; and writes "Status",
// "RemoteFile" and "ExePath" (100 when a write fails). The local build is the program's
// own without a version file, the version file's "build" entry when the file exists, else
// 0.
std::int32_t CheckForUpdate(const std::string& product, const std::string& baseAddress,
                            const std::string& versionFile, const tUpdateProgress& progress,
                            tUpdateHttp& http);

// Downloads "RemoteFile" into a new temporary file (temporary folder + "/~update" + four
// hexadecimal digits + ".exe") and writes its path to "LocalFile": 6. 101 without the
// internet layer, 2 without "RemoteFile", 102 for an empty answer, 1 when cancelled, 100
// when the file or the value cannot be written, else the failed request's status. Writes
// "Status" at the end in every case but 101.
std::int32_t DownloadUpdate(const std::string& product, const std::string& baseAddress,
                            const tUpdateProgress& progress, tUpdateHttp& http);

// Starts "LocalFile" as a new process that the program does not wait for, with the
// argument "/s" when `silent`; writes "NoExitMsg" = "True" first when `noExitMessage`.
// 7 when it started, 2 without "LocalFile", 107 when the file is missing, 108 when it
// cannot be started, 100 when a value cannot be written. "Status" is written in every case.
std::int32_t StartInstaller(const std::string& product, bool silent, bool noExitMessage);

}  // namespace qb
