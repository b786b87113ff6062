// Restoring versions, files and folders from the server: download the object, decrypt it,
// inflate it into the target. The target is written as a temporary file in its own folder
// and takes the target's place only when it is complete, so a failed restore leaves an
// existing file exactly as it was.

#include <sys/stat.h>
#include <sys/time.h>

#include <cstdio>

#include "engine/key_chain.h"
#include "engine/model_roots.h"
#include "engine/payload_codec.h"
#include "engine/worker.h"
#include "model/version_tree.h"
#include "platform/file_system.h"
#include "platform/temp_files.h"
#include "shell/core/host.h"
#include "shell/core/message_box.h"
#include "shell/core/paths.h"

namespace qb {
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
  kRestoreCancelled = 15
};

struct tStepOutcome {
  const char* status;
  std::uint8_t result;
};

tStepOutcome Outcome(int step) {
  switch (step) {
    case kRestoreConnect:
      return {"Fehler beim Verbindungsaufbau", 2};
    case kRestoreDownloadStopped:
      return {"Userabbruch beim Herunterladen", 2};
    case kRestoreOpenFirst:
      return {"Die heruntergeladene Zwischendatei %s kann nicht geöffnet werden ", 4};
    case kRestoreDecrypt:
      return {"Die heruntergeladene Zwischendatei %s kann nicht entschlüsselt werden ", 4};
    case kRestoreDecryptStopped:
      return {"Userabbruch beim Entschlüsseln", 2};
    case kRestoreEndCipher:
      return {"Der Entschlüsseler kann nicht beendet werden ", 4};
    case kRestoreCreateTarget:
      return {"Fehler beim Erstellen der Zieldatei ", 4};
    case kRestoreStartInflater:
      return {"Der Entkomprimierer kann nicht gestartet werden ", 4};
    case kRestoreInflate:
      return {"Fehler beim Entkomprimieren der Datei ", 4};
    case kRestoreInflateStopped:
      return {"Userabbruch beim Entkomprimieren der Datei", 2};
    case kRestoreEndInflater:
      return {"Der Entkomprimierer kann nicht beendet werden ", 4};
    case kRestoreCloseTarget:
      return {"Fehler beim Schließen der Zieldatei", 4};
    case kRestoreDone:
      return {"ok", 0};
    case kRestoreSkipped:
      return {"wird übergangen da eine gleichnamige Datei bereits existiert", 1};
    case kRestoreCancelled:
      return {"Userabbruch wegen vorhandener Datei", 2};
    default:
      return {"", 4};
  }
}

std::string Filled(const char* pattern, const std::string& value) {
  std::string text = pattern;
  const auto at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, value);
  return text;
}

// The finished file takes the target's place: with the mode of the file it replaces (or
// the usual mode of a new file) and the file time of the version.
bool PutInPlace(const std::string& temp, const std::string& target, tDateTime fileTime) {
  struct stat existing {};
  mode_t mode = 0;
  if (stat(target.c_str(), &existing) == 0) {
    mode = existing.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  if (chmod(temp.c_str(), mode) != 0) return false;
  if (fileTime > 0) {
    const tDateParts p = DecodeDateTime(fileTime);
    std::tm local{};
    local.tm_year = p.year - 1900;
    local.tm_mon = p.month - 1;
    local.tm_mday = p.day;
    local.tm_hour = p.hour;
    local.tm_min = p.minute;
    local.tm_sec = p.second;
    local.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&local);
    if (seconds != static_cast<std::time_t>(-1)) {
      const timeval times[2] = {{seconds, p.millisecond * 1000L}, {seconds, p.millisecond * 1000L}};
      utimes(temp.c_str(), times);
    }
  }
  return std::rename(temp.c_str(), target.c_str()) == 0;
}

}  // namespace

std::uint8_t tWorker::RestoreVersion(tVerVersion& version, std::string target, std::string& error) {
  host_.SetAbortEnabled(false);
  if (target == "*") target = version.File->FullName();
  std::string key = connection_->GetKeyCheck();
  const std::string first = PlatformTempFile("~KT");
  const std::string second = PlatformTempFile("~KT");
  std::string partial;  // the new target while it is written
  const std::string remote =
      connection_->GetBackupDir() + "\\kt" + std::to_string(version.Number) + ".swf";
  std::string downloadError;

  int step = kRestoreConnect;
  [&] {
    if (!OverwriteAll && PathExists(target)) {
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
    if (first.empty() || second.empty()) {
      downloadError = "Die Zwischendateien können nicht angelegt werden";
      return;
    }
    const std::uint8_t downloaded = connection_->Download(remote, first, target);
    if (downloaded == crAborted) step = kRestoreDownloadStopped;
    if (downloaded == crNotFound)
      downloadError = "Auf dem Backup-Server fehlt die benötigte Sicherungsdatei.";
    else if (downloaded != crOk)
      downloadError = connection_->GetLastText();
    if (downloaded != crOk) return;

    step = kRestoreDecrypt;
    const tCodecOutcome decrypted = DecryptFile(key, first, second, [&](double fraction) {
      return ReportProgressSimple("Entschlüssele Datei", target, -1.0f,
                                  static_cast<float>(fraction), 0);
    });
    if (decrypted.result == tCodecResult::SourceError) step = kRestoreOpenFirst;
    if (decrypted.result == tCodecResult::Stopped) step = kRestoreDecryptStopped;
    if (!decrypted.Ok()) return;

    step = kRestoreCreateTarget;
    const auto [folder, name] = SplitPath(target);
    if (!folder.empty() && !IsExistingDirectory(folder) && !ForceDirs(folder)) return;
    partial = CreateTempFileIn(folder.empty() ? "." : folder, "." + name + ".~KT");
    if (partial.empty()) return;

    step = kRestoreInflate;
    const tCodecOutcome inflated = InflateFile(second, partial, [&](double) {
      return ReportProgressSimple("Entpacke Datei", target, -1.0f, -1.0f, 0);
    });
    if (inflated.result == tCodecResult::SourceError) step = kRestoreStartInflater;
    if (inflated.result == tCodecResult::Stopped) step = kRestoreInflateStopped;
    if (!inflated.Ok()) return;

    step = kRestoreCloseTarget;
    if (!PutInPlace(partial, target, version.FileTime)) return;
    partial.clear();
    step = kRestoreDone;
  }();

  if (!first.empty()) DeleteFileAt(first);
  if (!second.empty()) DeleteFileAt(second);
  if (!partial.empty()) DeleteFileAt(partial);
  OverwriteWithFiller(key);

  const tStepOutcome outcome = Outcome(step);
  const std::string status =
      step == kRestoreDownload ? downloadError : Filled(outcome.status, first);
  Log("Wiederherstellen der Datei " + target + ". Status=" + status);
  error = outcome.result == 0 ? std::string()
                              : "Fehler beim Wiederherstellen der Datei " + target + ": " + status;
  return outcome.result;
}

std::uint8_t tWorker::RestoreFile(tVerFile& file, const std::string& target, std::string& error) {
  tVerVersion* latest = file.LatestVersion(0);
  if (!latest) {
    error = "Die Datei " + file.FullName() +
            " kann nicht wiederhergestellt werden, da keine Sicherungsversionen vorhanden sind.";
    Log(error);
    return 3;
  }
  return RestoreVersion(*latest, target, error);
}

std::uint8_t tWorker::RestoreDir(tVerDir& dir, std::string target, std::string& error) {
  host_.SetAbortEnabled(false);
  if (target == "*") target = dir.FolderPath();
  target = ExcludeBackslashes(target);
  error.clear();
  std::uint8_t result = 0;
  for (int i = 0; i < dir.FileCount(); ++i) {
    tVerFile& file = *dir.File(i);
    for (;;) {
      result = RestoreFile(file, JoinPath(target, file.Name()), error);
      if (result == 3) {
        switch (
            host_.MessageBox("Orvane Quillbank", error, kMbIconQuestion | kMbAbortRetryIgnore)) {
          case kIdAbort:
            result = 2;
            break;
          case kIdIgnore:
            result = 0;
            break;
          default:
            result = 3;
            break;
        }
      }
      if (result == 2 || result == 4) return result;
      if (result != 3) break;
    }
  }
  for (int i = 0; i < dir.Count(); ++i) {
    tVerDir* sub = dir.SubDir(i);
    if (!sub) continue;
    result = RestoreDir(*sub, JoinPath(target, sub->GetName()), error);
    if (result != 0) break;
  }
  return result;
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
