// Restoring versions, files and folders from the server: download the object, decrypt it,
// inflate it into the target. The target is written as a partial file with a short name of
// its own in the target's folder, checked against the version's size and MD5 checksum, and
// renamed over the target only then, so a failed restore leaves an existing file exactly as
// it was. The partial file's path is in the restore journal while it exists, so that the
// next start removes it should the program die on the way.
//
// A restore never writes outside its target: names from the index that would leave a
// folder ("", ".", "..", a "/" in them) are refused, and the folders below the target are
// entered without following links (platform/target_folder.h).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "engine/key_chain.h"
#include "engine/model_roots.h"
#include "engine/object_fetcher.h"
#include "engine/payload_codec.h"
#include "engine/restore_journal.h"
#include "engine/worker.h"
#include "model/version_tree.h"
#include "platform/file_system.h"
#include "platform/target_folder.h"
#include "shell/core/host.h"
#include "shell/core/message_box.h"
#include "shell/core/paths.h"

namespace qb {

// What one restore of a version found besides its result.
struct tRestoreOutcome {
  std::string status;
  bool endsFolder = false;
};

namespace {

enum tRestoreStep {
  kRestoreConnect = 0,
  kRestoreDownload = 1,
  kRestoreDownloadStopped = 2,
  kRestoreOpenFirst = 3,
  kRestoreDecrypt = 4,
  kRestoreDecryptStopped = 5,
  kRestoreEndCipher = 6,
  kRestoreCreateTarget = 7,
  kRestoreStartInflater = 8,
  kRestoreInflate = 9,
  kRestoreInflateStopped = 10,
  kRestoreEndInflater = 11,
  kRestoreCloseTarget = 12,
  kRestoreDone = 13,
  kRestoreSkipped = 14,
  kRestoreCancelled = 15,
  kRestoreMismatch = 16,
  kRestoreUnplainName = 17,
  kRestoreFolderRefused = 18,
  kRestoreWriteTarget = 19  // the target's disk refused the bytes (full, read-only, too large)
};

struct tStepOutcome {
  const char* status;
  tRestoreResult result;
};

constexpr const char* kUnplainNameText =
    "Der Name \"%s\" aus dem Index ist als Datei- oder Ordnername nicht zulässig";

tStepOutcome Outcome(int step) {
  switch (step) {
    case kRestoreConnect:
      return {"Fehler beim Verbindungsaufbau", kRestoreStop};
    case kRestoreDownloadStopped:
      return {"Userabbruch beim Herunterladen", kRestoreStop};
    case kRestoreOpenFirst:
      return {"Die heruntergeladene Zwischendatei %s kann nicht geöffnet werden ", kRestoreFailed};
    case kRestoreDecrypt:
      return {"Die heruntergeladene Zwischendatei %s kann nicht entschlüsselt werden ",
              kRestoreFailed};
    case kRestoreDecryptStopped:
      return {"Userabbruch beim Entschlüsseln", kRestoreStop};
    case kRestoreEndCipher:
      return {"Der Entschlüsseler kann nicht beendet werden ", kRestoreFailed};
    case kRestoreCreateTarget:
      return {"Fehler beim Erstellen der Zieldatei ", kRestoreFailed};
    case kRestoreStartInflater:
      return {"Der Entkomprimierer kann nicht gestartet werden ", kRestoreFailed};
    case kRestoreInflate:
      return {"Fehler beim Entkomprimieren der Datei ", kRestoreFailed};
    case kRestoreInflateStopped:
      return {"Userabbruch beim Entkomprimieren der Datei", kRestoreStop};
    case kRestoreEndInflater:
      return {"Der Entkomprimierer kann nicht beendet werden ", kRestoreFailed};
    case kRestoreCloseTarget:
      return {"Fehler beim Schließen der Zieldatei", kRestoreFailed};
    case kRestoreDone:
      return {"ok", kRestored};
    case kRestoreSkipped:
      return {"wird übergangen da eine gleichnamige Datei bereits existiert", kRestoreKept};
    case kRestoreCancelled:
      return {"Userabbruch wegen vorhandener Datei", kRestoreStop};
    case kRestoreMismatch:
      return {
          "Die wiederhergestellte Datei stimmt nicht mit der Sicherung überein (Größe oder "
          "Prüfsumme)",
          kRestoreFailed};
    case kRestoreUnplainName:
      return {kUnplainNameText, kRestoreFailed};
    case kRestoreFolderRefused:
      return {
          "Der Zielordner %s ist ein symbolischer Link oder kein Ordner und wird nicht "
          "verwendet",
          kRestoreFailed};
    case kRestoreWriteTarget:
      return {"Fehler beim Schreiben der Zieldatei (%s)", kRestoreFailed};
    default:
      return {"", kRestoreFailed};
  }
}

std::string Filled(const char* pattern, const std::string& value) {
  std::string text = pattern;
  const auto at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, value);
  return text;
}

std::string ErrorOf(const std::string& target, const std::string& status) {
  return "Fehler beim Wiederherstellen der Datei " + target + ": " + status;
}

std::string NoVersionText(const tVerFile& file) {
  return "Die Datei " + file.FullName() +
         " kann nicht wiederhergestellt werden, da keine Sicherungsversionen vorhanden sind.";
}

// The first name on the way from the top of the version tree down to `dir` (included)
// that cannot name a folder of the original place; the top folder is the file-system
// root "/".
std::optional<std::string> UnplainFolderName(const tVerDir* dir) {
  std::optional<std::string> found;
  for (const tVerDir* at = dir; at && at->Parent(); at = dynamic_cast<tVerDir*>(at->Parent())) {
    const std::string name = at->GetName();
    const bool top = at->Parent()->Parent() == nullptr;
    if (!IsPlainName(name) && !(top && name == "/")) found = name;
  }
  return found;
}

// The original place of the files of `dir`: its folder path, or the current folder for
// the root of the tree (whose files have their name alone as full name).
std::string OriginalFolder(const tVerDir& dir) {
  return dir.Parent() ? dir.FolderPath() : std::string();
}

// The mode the restored file gets: that of the file it replaces, else that of a new file.
mode_t ModeFor(int folderFd, const std::string& name) {
  struct stat existing {};
  if (fstatat(folderFd, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISREG(existing.st_mode))
    return existing.st_mode & 07777;
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Gives the open file the version's file time.
void SetFileTime(int fd, tDateTime fileTime) {
  if (fileTime <= 0) return;
  const std::optional<tUnixTime> unix = UnixFromDateTime(fileTime);
  if (!unix) return;
  const timespec times[2] = {{unix->seconds, unix->nanoseconds},
                             {unix->seconds, unix->nanoseconds}};
  futimens(fd, times);
}

// The restored bytes are the version's: its size (the index keeps 32 bits of it) and the
// MD5 checksum of the original file.
bool MatchesVersion(const tVerVersion& version, std::int64_t size, const std::string& md5) {
  const auto stored = static_cast<std::uint32_t>(version.Size);
  return static_cast<std::uint32_t>(size & 0xffffffff) == stored && md5 == version.Hash;
}

// The absolute path of an open folder, as the journal needs it whatever the current folder
// of the next start; the path it was opened by when the system does not tell.
std::string AbsoluteFolder(int folderFd, const std::string& folderPath) {
  char buffer[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(folderFd);
  const ssize_t length = readlink(link.c_str(), buffer, sizeof buffer);
  if (length > 0 && length < static_cast<ssize_t>(sizeof buffer) && buffer[0] == '/')
    return std::string(buffer, static_cast<std::size_t>(length));
  return folderPath;
}

// The partial file of one restore: its entry in the journal, its descriptor, and its
// removal unless it took the target's place.
class tPartialFile {
 public:
  tPartialFile() = default;
  ~tPartialFile() { Discard(); }
  tPartialFile(const tPartialFile&) = delete;
  tPartialFile& operator=(const tPartialFile&) = delete;

  // Creates it in the folder: the journal names it before it exists. False with errno.
  bool Create(int folderFd, const std::string& folderPath) {
    const std::string folder = AbsoluteFolder(folderFd, folderPath);
    for (int tries = 0; tries < 16; ++tries) {
      name_ = NewPartialFileName();
      path_ = JoinPath(folder, name_);
      if (!journal_.Add(path_)) {
        if (errno == 0) errno = EIO;
        path_.clear();
        return false;
      }
      folderFd_ = folderFd;
      fd_ = openat(folderFd, name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   0600);
      if (fd_ >= 0) return true;
      const int error = errno;
      journal_.Remove(path_);
      path_.clear();
      errno = error;
      if (error != EEXIST) return false;
    }
    return false;
  }
  int Fd() const { return fd_; }
  const std::string& Path() const { return path_; }

  // Closes the file and renames it over `name`; false with errno. A file that takes the
  // place of an existing one is flushed to disk first, so that a crash never leaves an empty
  // file where the user's was; a new file needs no such wait.
  bool PutInPlace(const std::string& name) {
    struct stat existing {};
    const bool replaces = fstatat(folderFd_, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
    if (replaces && fsync(fd_) != 0) return false;
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) return false;
    if (renameat(folderFd_, name_.c_str(), folderFd_, name.c_str()) != 0) return false;
    journal_.Remove(path_);
    path_.clear();
    return true;
  }

 private:
  void Discard() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (path_.empty()) return;
    unlinkat(folderFd_, name_.c_str(), 0);
    journal_.Remove(path_);
    path_.clear();
  }

  tRestoreJournal journal_;
  int folderFd_ = -1;
  int fd_ = -1;
  std::string name_;
  std::string path_;  // set while the journal names it
};

// The objects a folder restore takes, in the order RestoreDirInto takes them: the latest
// version of each file, then the sub-folders with names fit for a folder.
void FetchOrder(tVerDir& dir, std::vector<tObjectFetcher::tWanted>& order) {
  for (int i = 0; i < dir.FileCount(); ++i)
    if (const tVerVersion* latest = dir.File(i)->LatestVersion(0))
      order.push_back({latest->Number, latest->StoredSize, latest->Size});
  for (int i = 0; i < dir.Count(); ++i)
    if (tVerDir* sub = dir.SubDir(i); sub && IsPlainName(sub->GetName())) FetchOrder(*sub, order);
}

}  // namespace

tRestoreResult tWorker::RestoreVersion(tVerVersion& version, std::string target,
                                       std::string& error) {
  RefuseReentry();
  host_.SetAbortEnabled(false);
  std::string folder;
  std::string name;
  if (target == "*") {
    target = version.File->FullName();
    if (const auto unplain = UnplainFolderName(version.File->Dir())) {
      const std::string status = Filled(kUnplainNameText, *unplain);
      Log("Wiederherstellen der Datei " + target + ". Status=" + status);
      error = ErrorOf(target, status);
      return kRestoreFailed;
    }
    folder = OriginalFolder(*version.File->Dir());
    name = version.File->Name();
  } else {
    tPathParts parts = SplitPath(target);
    folder = std::move(parts.folder);
    name = std::move(parts.name);
  }
  tTargetFolder place(folder);
  return RestoreVersionInto(version, place, name, target, error, nullptr);
}

tRestoreResult tWorker::RestoreVersionInto(tVerVersion& version, tTargetFolder& folder,
                                           const std::string& name, const std::string& target,
                                           std::string& error, tRestoreOutcome* report) {
  std::string key = connection_->GetKeyCheck();
  std::string first;  // the downloaded object
  const std::string remote =
      connection_->GetBackupDir() + "\\kt" + std::to_string(version.Number) + ".swf";
  std::string downloadError;
  std::string filler;  // what the status text names
  bool endsFolder = false;
  tPartialFile partial;
  std::optional<tFetchedObject> restoredAhead;  // decrypted and inflated on a lane

  int step = kRestoreConnect;
  [&] {
    if (!IsPlainName(name)) {
      step = kRestoreUnplainName;
      filler = name;
      return;
    }
    struct stat existing {};
    if (!OverwriteAll && lstat(target.c_str(), &existing) == 0) {
      switch (host_.AskForOverwrite("Retten unter", target)) {
        case tOverwriteAnswer::Yes:
          break;
        case tOverwriteAnswer::All:
          OverwriteAll = true;
          break;
        case tOverwriteAnswer::No:
          step = kRestoreSkipped;
          return;
        case tOverwriteAnswer::Cancel:
          step = kRestoreCancelled;
          return;
      }
    }
    if (!RestoreConnected) {
      if (!Connect(true, false, SimpleProgressHandler(), false) || host_.AbortRequested()) return;
      RestoreConnected = true;
    }

    step = kRestoreDownload;
    connection_->SetProgressHandler(SimpleProgressHandler());
    tConnectionResult downloaded = crOk;
    std::string lastText;
    if (std::optional<tFetchedObject> fetched =
            objectFetcher_ ? objectFetcher_->Take(version.Number, *connection_,
                                                  [this] { return host_.AbortRequested(); })
                           : std::nullopt) {
      // Fetched ahead while the file before was restored.
      first = std::move(fetched->file);
      downloaded = fetched->download.result;
      lastText = fetched->download.text;
      if (fetched->restored) restoredAhead = std::move(fetched);
      if (downloaded == crOk && host_.AbortRequested()) downloaded = crAborted;
    } else {
      first = PlatformTempTarget("~KT");
      if (first.empty()) {
        downloadError = "Die Zwischendatei kann nicht angelegt werden";
        endsFolder = true;
        return;
      }
      downloaded = connection_->Download(remote, first, target);
      lastText = connection_->GetLastText();
    }
    filler = first;
    if (downloaded == crAborted) step = kRestoreDownloadStopped;
    if (downloaded == crNotFound)
      downloadError = "Auf dem Backup-Server fehlt die benötigte Sicherungsdatei.";
    else if (downloaded != crOk)
      downloadError = lastText;
    // A missing object concerns this file alone; any other failed transfer the server.
    endsFolder = downloaded != crOk && downloaded != crNotFound;
    if (downloaded != crOk) return;

    step = kRestoreCreateTarget;
    const int folderFd = folder.Open();
    if (folderFd < 0) {
      if (errno == ELOOP || errno == ENOTDIR) {
        step = kRestoreFolderRefused;
        filler = folder.FailedPath();
      }
      return;
    }
    if (!partial.Create(folderFd, folder.Path())) return;

    // Decrypted and inflated in one pass from the downloaded object into the new file.
    step = kRestoreInflate;
    std::string md5;
    bool decrypting = true;
    tCodecOutcome inflated;
    if (restoredAhead) {
      // Decrypted and inflated on a lane while the files before were restored.
      decrypting = false;
      md5 = std::move(restoredAhead->md5);
      if (!ReportProgressSimple("Entpacke Datei", target, -1.0f, -1.0f, 0))
        inflated.result = tCodecResult::Stopped;
      else
        inflated = WriteBytesInto(partial.Fd(), partial.Path(), restoredAhead->plain);
    } else {
      inflated = RestoreObjectInto(
          key, first, partial.Fd(), partial.Path(), md5,
          [&](double fraction) {
            decrypting = true;
            return ReportProgressSimple("Entschlüssele Datei", target, -1.0f,
                                        static_cast<float>(fraction), 0);
          },
          [&](double) {
            decrypting = false;
            return ReportProgressSimple("Entpacke Datei", target, -1.0f, -1.0f, 0);
          });
    }
    if (inflated.result == tCodecResult::SourceError) step = kRestoreOpenFirst;
    // The bytes were fine; the target's disk refused them.
    if (inflated.result == tCodecResult::DestError) {
      step = kRestoreWriteTarget;
      filler = ErrorText(inflated.error != 0 ? inflated.error : EIO);
    }
    if (inflated.result == tCodecResult::Stopped)
      step = decrypting ? kRestoreDecryptStopped : kRestoreInflateStopped;
    if (!inflated.Ok()) return;

    step = kRestoreMismatch;
    if (!MatchesVersion(version, inflated.written, md5)) return;

    step = kRestoreCloseTarget;
    if (fchmod(partial.Fd(), ModeFor(folderFd, name)) != 0) return;
    SetFileTime(partial.Fd(), version.FileTime);
    if (!partial.PutInPlace(name)) return;
    step = kRestoreDone;
  }();

  if (!first.empty()) DeleteFileAt(first);
  OverwriteWithFiller(key);

  const tStepOutcome outcome = Outcome(step);
  const std::string status =
      step == kRestoreDownload ? downloadError : Filled(outcome.status, filler);
  Log("Wiederherstellen der Datei " + target + ". Status=" + status);
  error = outcome.result == kRestored ? std::string() : ErrorOf(target, status);
  if (report) {
    report->status = status;
    report->endsFolder = endsFolder && outcome.result == kRestoreFailed;
  }
  return outcome.result;
}

tRestoreResult tWorker::RestoreFile(tVerFile& file, const std::string& target, std::string& error) {
  RefuseReentry();
  tVerVersion* latest = file.LatestVersion(0);
  if (!latest) {
    error = NoVersionText(file);
    Log(error);
    return kRestoreNoVersion;
  }
  return RestoreVersion(*latest, target, error);
}

tRestoreResult tWorker::RestoreDir(tVerDir& dir, std::string target, std::string& error) {
  RefuseReentry();
  host_.SetAbortEnabled(false);
  error.clear();
  RestoreMisses.clear();
  if (target == "*") {
    target = ExcludeBackslashes(OriginalFolder(dir));
    if (const auto unplain = UnplainFolderName(&dir)) {
      const std::string status = Filled(kUnplainNameText, *unplain);
      Log("Wiederherstellen des Ordners " + target + ". Status=" + status);
      RestoreMisses.push_back({target, status, false});
      error = "Fehler beim Wiederherstellen des Ordners " + target + ": " + status;
      return kRestoreFailed;
    }
  }
  target = ExcludeBackslashes(target);
  tTargetFolder place(target);
  std::vector<tObjectFetcher::tWanted> order;
  FetchOrder(dir, order);
  tObjectFetcher fetcher(std::move(order), connection_->GetBackupDir(), connection_->GetKeyCheck());
  struct tFetcherInUse {
    tWorker& w;
    ~tFetcherInUse() { w.objectFetcher_ = nullptr; }
  } inUse{*this};
  objectFetcher_ = &fetcher;
  const tRestoreResult result = RestoreDirInto(dir, place, target, error);
  if (result != kRestored) return result;

  std::vector<std::string> failed;
  for (const tRestoreMiss& miss : RestoreMisses)
    if (!miss.skipped) failed.push_back(miss.target);
  if (failed.empty()) {
    error.clear();
    return kRestored;
  }
  constexpr std::size_t kNamed = 10;
  error = "Beim Wiederherstellen des Ordners " + target + " konnte" +
          (failed.size() == 1 ? std::string(" 1 Datei")
                              : "n " + std::to_string(failed.size()) + " Dateien") +
          " nicht wiederhergestellt werden: ";
  for (std::size_t i = 0; i < failed.size() && i < kNamed; ++i)
    error += (i == 0 ? "" : ", ") + failed[i];
  if (failed.size() > kNamed)
    error += " und " + std::to_string(failed.size() - kNamed) + " weitere";
  Log(error);
  return kRestoreFailed;
}

tRestoreResult tWorker::RestoreDirInto(tVerDir& dir, tTargetFolder& folder,
                                       const std::string& target, std::string& error) {
  for (int i = 0; i < dir.FileCount(); ++i) {
    tVerFile& file = *dir.File(i);
    const std::string path = JoinPath(target, file.Name());
    for (;;) {
      tRestoreOutcome outcome;
      tRestoreResult result = kRestoreNoVersion;
      if (tVerVersion* latest = file.LatestVersion(0)) {
        result = RestoreVersionInto(*latest, folder, file.Name(), path, error, &outcome);
      } else {
        error = NoVersionText(file);
        Log(error);
      }
      if (result == kRestoreNoVersion) {
        switch (
            host_.MessageBox("Orvane Quillbank", error, kMbIconQuestion | kMbAbortRetryIgnore)) {
          case kIdAbort:
            return kRestoreStop;
          case kIdIgnore:
            RestoreMisses.push_back({path, error, true});
            break;
          default:
            continue;
        }
      }
      if (result == kRestoreStop || (result == kRestoreFailed && outcome.endsFolder)) return result;
      if (result == kRestoreKept || result == kRestoreFailed)
        RestoreMisses.push_back({path, outcome.status, result == kRestoreKept});
      break;
    }
  }
  for (int i = 0; i < dir.Count(); ++i) {
    tVerDir* sub = dir.SubDir(i);
    if (!sub) continue;
    const std::string name = sub->GetName();
    const std::string path = JoinPath(target, name);
    if (!IsPlainName(name)) {
      const std::string status = Filled(kUnplainNameText, name);
      Log("Wiederherstellen des Ordners " + path + ". Status=" + status);
      RestoreMisses.push_back({path, status, false});
      continue;
    }
    tTargetFolder subFolder(folder, name);
    const tRestoreResult result = RestoreDirInto(*sub, subFolder, path, error);
    if (result != kRestored) return result;
  }
  return kRestored;
}

bool tWorker::EndRestore() {
  const bool was = RestoreConnected;
  if (RestoreConnected) {
    connection_->Disconnect();
    Log("Trenne Verbindung mit Server");
    Log("");
    RestoreConnected = false;
    OverwriteAll = false;
  }
  return was;
}

}  // namespace qb
