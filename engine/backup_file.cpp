// Storing one queued file as a new version: compress into a temporary file, encrypt into a
// second one, charge the quota, upload as the next numbered object, compute the checksum
// and add the version record.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <limits>

#include "engine/key_chain.h"
#include "engine/model_roots.h"
#include "engine/payload_codec.h"
#include "engine/worker.h"
#include "model/regel_menge.h"
#include "model/version_tree.h"
#include "platform/file_system.h"
#include "shell/core/paths.h"

namespace qb {
namespace {

// The steps of storing a file; the step that ends the sequence chooses status and result.
enum tBackupStep {
  kStepOpen = 0,
  kStepStartCompressor = 1,
  kStepCompress = 2,
  kStepCompressStopped = 3,
  kStepEndCompressor = 4,
  kStepStartCipher = 5,
  kStepCreateSecond = 6,
  kStepEncrypt = 7,
  kStepEncryptStopped = 8,
  kStepEndCipher = 9,
  kStepQuota = 10,
  kStepUpload = 11,
  kStepUploadStopped = 12,
  kStepStartHash = 13,
  kStepHash = 14,
  kStepEndHash = 15,
  kStepAddVersion = 16,
  kStepDone = 17,
  kStepTooLarge = 18,  // sizes the index cannot hold
  kStepChanged = 19    // the file changed while it was read
};

constexpr std::int64_t kLargestStoredSize = std::numeric_limits<std::int32_t>::max();

// The file's size when opened for reading; nothing when it cannot be opened.
std::optional<std::int64_t> OpenableSize(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  const bool ok = fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
  close(fd);
  if (!ok) return std::nullopt;
  return static_cast<std::int64_t>(st.st_size);
}

}  // namespace

std::uint8_t tWorker::BackupFile(tFileJob& job, std::string& status) {
  std::string key = connection_->GetKeyCheck();
  std::string first, second;
  const std::int32_t number = roots_.versions->LastNumber + 1;
  const std::string remote = connection_->GetBackupDir() + "\\kt" + std::to_string(number) + ".swf";
  std::string uploadError;
  std::int64_t size = 0;
  std::int64_t stored = 0;
  tSourceRead read;

  int step = kStepOpen;
  [&] {
    const auto openable = OpenableSize(job.Path);
    if (!openable) return;
    size = *openable;
    if (size > kLargestStoredSize) {
      step = kStepTooLarge;
      return;
    }

    step = kStepStartCompressor;
    first = PlatformTempFile("~KT");
    if (first.empty()) return;

    step = kStepCompress;
    const tCodecOutcome compressed = CompressFile(
        job.Path, first,
        [&](double fraction) {
          return ReportProgress("Komprimiere Datei", job.Path, -1.0f, static_cast<float>(fraction),
                                0);
        },
        &read,
        ReadHook ? tReadHook([&](std::int64_t done) {
          if (ReadHook) ReadHook(job.Path, done);
        })
                 : tReadHook());
    if (compressed.result == tCodecResult::Stopped) step = kStepCompressStopped;
    // The version must name exactly the bytes of its object: a file that changed while it
    // was read is stored again later, when it has come to rest.
    if (read.changed) step = kStepChanged;
    if (!compressed.Ok() || read.changed) return;
    size = read.size;
    if (size > kLargestStoredSize) {
      step = kStepTooLarge;
      return;
    }

    step = kStepEndCompressor;
    stored = compressed.written;
    if (stored > kLargestStoredSize) {
      step = kStepTooLarge;
      return;
    }

    step = kStepCreateSecond;
    second = PlatformTempFile("~KT");
    if (second.empty()) return;

    step = kStepEncrypt;
    const tCodecOutcome encrypted = EncryptFile(key, first, second, [&](double fraction) {
      return ReportProgress("Verschlüssele Datei", job.Path, -1.0f, static_cast<float>(fraction),
                            0);
    });
    if (encrypted.result == tCodecResult::Stopped) step = kStepEncryptStopped;
    if (!encrypted.Ok()) return;

    step = kStepEndCipher;
    // Deleting a large file takes the system a while (200 MB: about 15 ms, more while it is
    // still being written back); the window gets its turn before and after.
    host_.ProcessMessages();
    DeleteFileAt(first);
    first.clear();
    host_.ProcessMessages();

    step = kStepQuota;
    // Without a quota of the server's, only the server itself can refuse (below).
    if (QuotaKnown && (SizeInKb(stored) > QuotaFreeKb || FilesFree < 1)) return;

    step = kStepUpload;
    if (QuotaKnown) {
      --FilesFree;
      QuotaFreeKb -= static_cast<std::int32_t>(SizeInKb(stored));
      ShowQuota();
    }
    const std::uint8_t uploaded = connection_->Upload(second, remote, job.Path);
    if (uploaded == crAborted) step = kStepUploadStopped;
    // The server's own refusal for lack of space is out of space, as the quota's is.
    if (uploaded != crOk && IsOutOfSpaceAnswer(connection_->IsWebDav(), connection_->GetLastCode()))
      step = kStepQuota;
    if (uploaded != crOk) {
      uploadError = connection_->GetLastText();
      return;
    }
    step = kStepUploadStopped;
    if (!ReportProgress("Berechne Prüfsumme", job.Path, -1.0f, 0.0f, 0)) return;

    step = kStepAddVersion;
    tVerVersion& version =
        job.File->CreateVersion(number, static_cast<std::uint8_t>(KindOfRule(*job.Rule)), read.md5);
    version.FileTime = read.fileTime;
    version.BackupTime = Clock();
    version.Size = static_cast<std::int32_t>(size);
    version.StoredSize = static_cast<std::int32_t>(stored);
    version.Missing = false;
    roots_.versions->LastNumber = number;
    step = kStepDone;
  }();

  std::uint8_t result = kBackupTechnical;
  switch (step) {
    case kStepOpen:
      status = "Die Datei kann im Augenblick nicht geöffnet werden";
      result = kBackupFileProblem;
      break;
    case kStepStartCompressor:
      status = "Der Komprimierer kann nicht gestartet werden";
      break;
    case kStepCompress:
      status = "Fehler beim Komprimieren";
      result = kBackupFileProblem;
      break;
    case kStepCompressStopped:
      status = "Userabbruch beim Komprimieren";
      result = kBackupStopped;
      break;
    case kStepEndCompressor:
      status = "Der Komprimierer kann nicht beendet werden ";
      break;
    case kStepStartCipher:
      status = "Der Verschlüssler kann nicht gestartet werden ";
      break;
    case kStepCreateSecond:
      status = "Die Zwischendatei " + second + " kann nicht erzeugt werden ";
      break;
    case kStepEncrypt:
      status = "Fehler beim Verschlüsseln der Zwischendatei:" + second;
      result = kBackupFileProblem;
      break;
    case kStepEncryptStopped:
      status = "Userabbruch beim Verschlüsseln";
      result = kBackupStopped;
      break;
    case kStepEndCipher:
      status = "Der Verschlüssler kann nicht beendet werden ";
      break;
    case kStepQuota:
      status = "Out of Space";
      result = kBackupOutOfSpace;
      break;
    case kStepUpload:
      status = uploadError;
      break;
    case kStepUploadStopped:
      status = "Userabbruch beim Hochladen";
      result = kBackupStopped;
      break;
    case kStepStartHash:
      status = "Der Checksummierer kann nicht gestartet werden ";
      break;
    case kStepHash:
      status = "Die Checksumme kann nicht berechnet werden";
      break;
    case kStepEndHash:
      status = "Der Checksummierer kann nicht beendet werden ";
      break;
    case kStepAddVersion:
      status = "Fehler bei Anlegen des VerVersion-Objekts ";
      break;
    case kStepChanged:
      status = "Die Datei wurde während der Sicherung verändert und wird später gesichert";
      result = kBackupFileProblem;
      break;
    case kStepTooLarge:
      status = "Die Datei ist zu groß für die Sicherung (mehr als 2 GB)";
      result = kBackupFileProblem;
      break;
    case kStepDone:
      status = "ok";
      result = kBackupStored;
      break;
    default:
      break;
  }

  if (!first.empty()) DeleteFileAt(first);
  if (!second.empty()) DeleteFileAt(second);
  OverwriteWithFiller(key);
  if (result != kBackupOutOfSpace) connection_->SetStepsDone(connection_->GetStepsDone() + 1);
  Log("Sichere " + job.Path + " wg. Regel \"" + (job.Rule ? job.Rule->GetName() : "") +
      "\" FileID=" + std::to_string(number) + " Status: " + status);
  return result;
}

}  // namespace qb
