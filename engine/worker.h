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
#include <unordered_map>
#include <vector>

#include "engine/host_watch.h"
#include "engine/index_file.h"
#include "model/due_rule.h"
#include "model/remote_objects.h"
#include "platform/date_time.h"
#include "shell/core/log.h"
#include "storage/connection.h"

namespace qb {

class tHost;
class tRegel;
class tTargetFolder;
struct tRestoreOutcome;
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

// Results of restoring a version, a file or a folder.
enum tRestoreResult : std::uint8_t {
  kRestored = 0,
  kRestoreKept = 1,       // skipped: an existing target the user keeps ("&Nein")
  kRestoreStop = 2,       // connection failed, user stop, "Abbrechen"
  kRestoreNoVersion = 3,  // the file has no usable version
  kRestoreFailed = 4
};

// How the last backup run ended; the front ends tell their user (the CLI its exit code).
enum class tRunOutcome : std::uint8_t {
  NothingToDo,  // no file to store and no index change
  NotOnline,    // the computer is not online (or the user declined to go online)
  Completed,    // every queued file stored, the index on the server up to date
  FilesLeft,    // the run went through, but files stayed queued (space, file problems)
  Failed,       // connection, quota, a technical error, the index
  SetInUse,     // another installation wrote the server's index: nothing stored or deleted
  Stopped       // the user stopped it
};

// Whose the server's index is (see engine/index_owner.cpp).
enum class tIndexOwner : std::uint8_t {
  Ours,     // this installation uploaded it last (or there is none)
  Foreign,  // another installation wrote it since
  Unknown   // the server could not be asked
};

inline constexpr const char* kIndexFileName = "Quillbank.fdx";
// The stamp of the server's index as this installation uploaded it last.
inline constexpr const char* kIndexStampFileName = "index-stamp.txt";
// The MD5 of the index on its way up, kept until its stamp is remembered: a program killed
// between the upload and the stamp still knows the server's index as its own.
inline constexpr const char* kIndexUploadFileName = "index-upload.txt";
inline constexpr const char* kAccountFileName = "quillbank.ftd";
inline constexpr const char* kIndexObjectName = "index.swf";

// A file (or folder) that a folder restore did not restore.
struct tRestoreMiss {
  std::string target;    // the path it would have had
  std::string status;    // why: the status text of its restore
  bool skipped = false;  // the user chose so (an existing file kept, a file without versions
                         // passed over); otherwise it could not be restored
};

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
  // The server told a quota at the last refresh; without one nothing is charged or refused.
  bool QuotaKnown = true;
  bool Overdue = false;
  bool IndexFileChanged = false;
  bool QuotaWarned = false;
  bool TrafficWarned = false;
  bool ReorganizePending = false;
  std::optional<tRemoteObjects> RemoteList;
  bool RestoreConnected = false;
  bool OverwriteAll = false;
  tDateTime NextMonitorCheck = 0;
  std::int32_t VersionCount = 0;
  std::int32_t CollectCount = 0;
  std::int64_t CollectSize = 0;
  std::string StatusText;
  // How the last run ended, and how many files it left queued.
  tRunOutcome LastRun = tRunOutcome::NothingToDo;
  std::int32_t LastRunFilesLeft = 0;
  // Why the last run failed where no message said so (an index that did not go up).
  std::string LastRunNote;
  // The next run takes the server's index as this installation's own, even when another
  // installation wrote it (the user took the backup set over); cleared by that run.
  bool TakeOverBackupSet = false;
  // The next check queues every changed file now, whatever its schedule (the user's "back
  // up now, all of it"); cleared by that check.
  bool AllChangedFiles = false;
  // What the last check left for later: the files changed since their version whose interval
  // has not passed yet, and when the first of them becomes due (0 when there is none).
  std::int32_t NotDueYetCount = 0;
  tDateTime NextDueTime = 0;

  tQuillbankConnection& Connection() { return *connection_; }
  tModelRoots& Roots() { return roots_; }
  tHost& Host() { return host_; }

  // The clock of the worker (tests set their own).
  std::function<tDateTime()> Clock = NowDateTime;
  // Called while a file is read for storing, after each piece, with the path and the bytes
  // read so far (tests change the file at that moment); empty in the program.
  std::function<void(const std::string& path, std::int64_t done)> ReadHook;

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
  // objects on the server and deletes the objects no version names. Returns the number of
  // objects deleted on the server.
  int Reorganize(bool pruneOnly, bool deleteEmpty, std::string& error);
  // The per-file step of Reorganize.
  int PruneFile(tVerFile& file);
  // Lists the server's objects (one listing; engine/server_check.cpp) and marks the versions
  // whose object is gone as missing, as a run's reorganisation does (PruneFile), so that
  // their files are due again at the next check; stores and deletes nothing, and sets
  // IndexFileChanged when the tree changed. The number of versions newly missing, or -1
  // when the server could not be listed.
  int CheckServerObjects();
  // CheckServerObjects when NextServerCheck has come; the next one follows a day later (an
  // hour after a check that could not list the server).
  void CheckServerObjectsWhenDue();
  static constexpr double kServerCheckDays = 1.0;
  tDateTime NextServerCheck = 0;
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
  // The bytes the objects of this backup set take on the server, as far as the index knows.
  std::int64_t StoredBytes();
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
  tBackupResult BackupFile(tFileJob& job, std::string& status);
  // While a run stores its files, the maker that makes the next files' objects ahead.
  class tObjectMaker* MakerAhead() const {
    return objectMaker_;
  }

  // ---- the index ----
  // Writes the index; on failure `reason` (when given) says why.
  bool WriteIndex(std::string* reason = nullptr);
  tIndexResult ReadIndex(const std::string& fileName);
  tIndexResult ReloadIndex();
  tConnectionResult UploadIndex();
  tConnectionResult DownloadIndex(const std::string& localFile);
  std::int32_t SaveAccountFile();
  // Whose the server's index is; Unknown leaves the connection's last text. `none` tells
  // whether the server has no index at all (which counts as this installation's).
  tIndexOwner CheckIndexOwner(bool* none = nullptr);
  // Remembers the server's index as this installation's: its stamp, or the MD5 of
  // `localCopy` (the bytes uploaded; empty: the server's index is downloaded) where the
  // server offers no tag. False when nothing could be remembered.
  bool RememberServerIndex(const std::string& localCopy);
  // Forgets the remembered stamp: the next run takes the server's index as its own.
  void ForgetServerIndex();
  bool StartUp(bool& wizardRan);

  // ---- restore ----
  // Results: 0 restored, 1 skipped (an existing target the user keeps), 2 stop, 3 no
  // usable version, 4 any other failure. The target "*" is the original place.
  tRestoreResult RestoreVersion(tVerVersion& version, std::string target, std::string& error);
  tRestoreResult RestoreFile(tVerFile& file, const std::string& target, std::string& error);
  // A folder restore goes on after a file it skips or cannot restore and lists each such
  // file in RestoreMisses; it then gives 4, with an error that names the files that could
  // not be restored, or 0 when every file was restored or skipped by the user's choice. A
  // stop, a failed connection or a server that fails a transfer (other than with a missing
  // object) ends it at once with that file's result (2 or 4).
  tRestoreResult RestoreDir(tVerDir& dir, std::string target, std::string& error);
  // What the last RestoreDir did not restore, in the order met.
  std::vector<tRestoreMiss> RestoreMisses;
  // Ends a restore sequence: disconnects when it was connected; the former state.
  bool EndRestore();

  // The program's worker, or null.
  static tWorker* Current();

 private:
  class tRun;  // one backup run (engine/backup_run.cpp)
  // While a run stores its files: the maker of the next files' objects (null otherwise).
  class tObjectMaker* objectMaker_ = nullptr;
  // While a folder restore runs: the fetcher of the next files' objects (null otherwise).
  class tObjectFetcher* objectFetcher_ = nullptr;
  // The index file as this worker last read or wrote it (an unchanged index is not written).
  tIndexFingerprint indexFingerprint_;
  // Raises the assertion of "Worker" when an operation is entered from inside a call into
  // the host (a command the front end handled while an operation was running).
  void RefuseReentry() const;
  // The MD5 of the server's index (downloaded into a temporary file).
  std::optional<std::string> ServerIndexMd5();
  // CheckIndexOwner by the remembered stamp alone.
  tIndexOwner CompareIndexStamp(bool* none);
  // Writes the index for a run; when it cannot be written, says so (log and message) and
  // keeps IndexFileChanged.
  bool WriteIndexOrTell();
  // The restore of one version into `name` in `folder`; `target` is its path for texts.
  // `report` (when given) receives the status text and whether the failure concerns
  // every further file too (the server failed the transfer, no temporary file could be
  // made).
  tRestoreResult RestoreVersionInto(tVerVersion& version, tTargetFolder& folder,
                                    const std::string& name, const std::string& target,
                                    std::string& error, tRestoreOutcome* report);
  // One level of RestoreDir: 0 when it went through (with misses listed), else the result
  // that ends the folder restore.
  tRestoreResult RestoreDirInto(tVerDir& dir, tTargetFolder& folder, const std::string& target,
                                std::string& error);

  tHostWatch hostWatch_;
  std::unique_ptr<tQuillbankConnection> connection_;
  tModelRoots& roots_;
  tHost& host_;  // the watch
  std::vector<std::unique_ptr<tFileJob>> jobs_;
  // The position of each queued path (paths compare exactly, as the file system does), so
  // that queueing stays linear in the number of files.
  std::unordered_map<std::string, std::size_t> jobIndex_;
};

}  // namespace qb
