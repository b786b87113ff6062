#pragma once
// The worker: the one object that does all server work. It turns the rules into a queue
// of file jobs, backs files up, keeps the quota figures, reads and writes the index,
// reorganises the server folder and restores files. It owns the storage connection and
// works on the program's version tree and rule root.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/due_rule.h"
#include "platform/date_time.h"
#include "shell/core/log.h"
#include "storage/connection.h"

namespace qb {

class tHost;
class tRegel;
class tVerDir;
class tVerFile;
class tVerVersion;
class tWinInetHttp;
struct tModelRoots;

// One queued file: the path, the rule that selected it, its size when queued and its
// entry in the version tree. A job owns neither the rule nor the entry.
struct tFileJob {
  tFileJob(std::string path, tVerFile* file, std::int64_t size, tRegel* rule)
      : Path(std::move(path)), Rule(rule), Size(size), File(file) {}
  std::string Path;
  tRegel* Rule;
  std::int64_t Size;
  tVerFile* File;
};

// Results of storing one file.
enum tBackupResult : std::uint8_t {
  kBackupStored = 0,
  kBackupStopped = 1,
  kBackupOutOfSpace = 2,
  kBackupFileProblem = 3,  // the file stays queued
  kBackupTechnical = 4
};

// Results of reading the index.
enum tIndexResult : std::int32_t {
  kIndexLoaded = 0,
  kIndexNotOpened = 1,
  kIndexInvalid = 2,      // not an index, or a wrong key word
  kIndexUnsupported = 3,  // a newer version
  kIndexDamaged = 4
};

inline constexpr const char* kIndexFileName = "Quillbank.fdx";
inline constexpr const char* kAccountFileName = "quillbank.ftd";
inline constexpr const char* kIndexObjectName = "index.swf";

class tWorker : public tJobQueue {
 public:
  // The worker of the program; raises the assertion of "Worker" while another exists.
  tWorker(std::unique_ptr<tQuillbankConnection> connection, tModelRoots& roots, tHost& host);
  ~tWorker() override;
  tWorker(const tWorker&) = delete;
  tWorker& operator=(const tWorker&) = delete;

  // ---- fields ----
  std::uint32_t LocatorStart = 0;
  bool NoOnlineQuestion = false;
  std::int32_t QuotaTotalKb = 501;
  std::int32_t QuotaFreeKb = 500;
  std::int32_t FilesTotal = 501;
  std::int32_t FilesFree = 500;
  std::int32_t TrafficUsed = 0;
  std::int32_t TrafficLimit = 1000000;
  bool Overdue = false;
  bool IndexFileChanged = false;
  bool QuotaWarned = false;
  bool TrafficWarned = false;
  bool ReorganizePending = false;
  std::optional<std::vector<std::string>> RemoteList;
  bool RestoreConnected = false;
  bool OverwriteAll = false;
  tDateTime NextMonitorCheck = 0;
  std::int32_t VersionCount = 0;
  std::int32_t CollectCount = 0;
  std::int64_t CollectSize = 0;
  std::string StatusText;

  tQuillbankConnection& Connection() { return *connection_; }
  tModelRoots& Roots() { return roots_; }
  tHost& Host() { return host_; }

  // The clock of the worker (tests set their own).
  std::function<tDateTime()> Clock = NowDateTime;

  // ---- the job queue ----
  int Count() const { return static_cast<int>(jobs_.size()); }
  tFileJob& Job(int index) { return *jobs_.at(static_cast<size_t>(index)); }
  void ClearJobs();
  // The job of a path (compared as the file system does), or -1.
  int IndexOfJob(const std::string& fileName) const override;
  int JobKind(int index) const override;
  void RemoveJob(int index) override;
  void AddJob(const std::string& fileName, tVerFile& entry, std::int64_t size,
              tRegel& rule) override;

  // The due rule for one file a rule selected (one job per file, the higher kind wins).
  int CheckFile(const std::string& fileName, tRegel& rule);
  // Empties the queue and walks all rules of kinds 1..6 with CheckFile. Returns false when
  // the walk was stopped.
  bool QueueDueFiles();
  // The check: clears the stop request, queues the due files and, unless the walk was
  // stopped, runs them. The user's backup command is interactive, the schedule is not.
  void CollectJobs(bool interactive);

  // ---- the backup run ----
  void RunJobs(bool interactive);
  // Connects for a run or a restore: the online test and question, the server address
  // (FTP: the "FTPServer" setting or the locator; WebDAV: the "WebDAVBasis" setting), the
  // connection, the quota and the traffic warning.
  bool Connect(bool interactive, bool overdue, tProgressHandler handler, bool setUp);
  // Asks the locator which FTP server holds the account (engine/locator_query.cpp).
  bool QueryLocator(bool interactive, bool overdue, std::string& server, bool setUp);
  // The locator request's progress: the time since LocatorStart against 35 s, with
  // StatusText, in the host's timed progress. False when the user asked to stop.
  bool LocatorProgress(tWinInetHttp& request);
  // The quota from the server; `error` is empty on success.
  void RefreshQuota(std::string& error);
  // Prunes every file's versions and, unless `pruneOnly`, compares the tree with the
  // objects on the server and deletes the objects no version names.
  void Reorganize(bool pruneOnly, bool deleteEmpty, std::string& error);
  // The per-file step of Reorganize.
  int PruneFile(tVerFile& file);
  // The computer counts as online (always, when the probe is not available).
  static bool IsOnline();

  // ---- small services ----
  // The worker's text k of the text table.
  static std::string WorkerText(int index);
  // Writes a line to the program's log (nothing when no log is installed).
  static void Log(const std::string& line);
  static std::int64_t SizeInKb(std::int64_t bytes) { return (bytes + 1023) / 1024; }
  // Passes the quota figures to the front end's quota display.
  void ShowQuota();
  // Counts the versions of the version tree (removing empty entries on the way).
  std::int32_t CountVersions();
  // Counts the files a rule selects and their bytes.
  void CountRuleFiles(tRegel& rule, std::int32_t& count, std::int64_t& size);
  // The rules of sets 0 to 6 that concern a path.
  std::vector<tRegel*> RulesConcerning(const std::string& path) const;
  // The schedule timer's tick; `enabled` is true while the window is minimised or hidden.
  void MonitorTick(bool enabled);

  // Progress entry points with the connection handler's shape; false when the user asked
  // to stop.
  bool ReportProgress(const std::string& line1, const std::string& line2, float overall,
                      float current, std::int64_t bytes);
  bool ReportProgressSimple(const std::string& line1, const std::string& line2, float overall,
                            float current, std::int64_t bytes);
  // The same as handlers for the connection.
  tProgressHandler ProgressHandler();
  tProgressHandler SimpleProgressHandler();

  // ---- storing one file ----
  std::uint8_t BackupFile(tFileJob& job, std::string& status);

  // ---- the index ----
  bool WriteIndex();
  std::int32_t ReadIndex(const std::string& fileName);
  std::int32_t ReloadIndex();
  std::uint8_t UploadIndex();
  std::uint8_t DownloadIndex(const std::string& localFile);
  std::int32_t SaveAccountFile();
  bool StartUp(bool& wizardRan);

  // ---- restore ----
  // Results: 0 restored, 1 skipped (an existing target the user keeps), 2 stop, 3 no
  // usable version, 4 any other failure. The target "*" is the original place.
  std::uint8_t RestoreVersion(tVerVersion& version, std::string target, std::string& error);
  std::uint8_t RestoreFile(tVerFile& file, const std::string& target, std::string& error);
  std::uint8_t RestoreDir(tVerDir& dir, std::string target, std::string& error);
  // Ends a restore sequence: disconnects when it was connected; the former state.
  bool EndRestore();

  // The program's worker, or null.
  static tWorker* Current();

 private:
  std::unique_ptr<tQuillbankConnection> connection_;
  tModelRoots& roots_;
  tHost& host_;
  std::vector<std::unique_ptr<tFileJob>> jobs_;
};

}  // namespace qb
