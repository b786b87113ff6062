// Storing one queued file as a new version: compress and encrypt it in one read (taking its
// checksum on the way) into a temporary file, charge the quota, upload it as the next
// numbered object and add the version record. A step variable names the step in
// progress; the step that ends the sequence chooses the status text and the result.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>

#include "engine/key_chain.h"
#include "engine/model_roots.h"
#include "engine/object_maker.h"
#include "engine/payload_codec.h"
#include "engine/store_file.h"
#include "engine/worker.h"
#include "model/regel_menge.h"
#include "model/version_tree.h"
#include "platform/file_system.h"
#include "shell/core/paths.h"

namespace qb {
namespace {

// The steps of storing a file.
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
  kStepStartHash = 13,  // the checksum is taken while compressing: these three never fail
  kStepHash = 14,
  kStepEndHash = 15,
  kStepAddVersion = 16,
  kStepDone = 17,
  kStepTooLarge = 18,  // sizes the index cannot hold
  kStepChanged = 19    // the file changed while it was read
};

struct tStepOutcome {
  const char* status;  // "%s" stands for the second temporary file
  tBackupResult result;
};

// The status text and result of the step that ended the sequence.
tStepOutcome Outcome(int step) {
  switch (step) {
    case kStepOpen:
      return {"Die Datei kann im Augenblick nicht geöffnet werden", kBackupFileProblem};
    case kStepStartCompressor:
      return {"Der Komprimierer kann nicht gestartet werden", kBackupTechnical};
    case kStepCompress:
      return {"Fehler beim Komprimieren", kBackupFileProblem};
    case kStepCompressStopped:
      return {"Userabbruch beim Komprimieren", kBackupStopped};
    case kStepEndCompressor:
      return {"Der Komprimierer kann nicht beendet werden ", kBackupTechnical};
    case kStepStartCipher:
      return {"Der Verschlüssler kann nicht gestartet werden ", kBackupTechnical};
    case kStepCreateSecond:
      return {"Die Zwischendatei %s kann nicht erzeugt werden ", kBackupTechnical};
    case kStepEncrypt:
      return {"Fehler beim Verschlüsseln der Zwischendatei:%s", kBackupFileProblem};
    case kStepEncryptStopped:
      return {"Userabbruch beim Verschlüsseln", kBackupStopped};
    case kStepEndCipher:
      return {"Der Verschlüssler kann nicht beendet werden ", kBackupTechnical};
    case kStepQuota:
      return {"Out of Space", kBackupOutOfSpace};
    case kStepUploadStopped:
      return {"Userabbruch beim Hochladen", kBackupStopped};
    case kStepStartHash:
      return {"Der Checksummierer kann nicht gestartet werden ", kBackupTechnical};
    case kStepHash:
      return {"Die Checksumme kann nicht berechnet werden", kBackupTechnical};
    case kStepEndHash:
      return {"Der Checksummierer kann nicht beendet werden ", kBackupTechnical};
    case kStepAddVersion:
      return {"Fehler bei Anlegen des VerVersion-Objekts ", kBackupTechnical};
    case kStepTooLarge:
      return {"Die Datei ist zu groß für die Sicherung (mehr als 2 GB)", kBackupFileProblem};
    case kStepChanged:
      return {"Die Datei wurde während der Sicherung verändert und wird später gesichert",
              kBackupFileProblem};
    case kStepDone:
      return {"ok", kBackupStored};
    default:  // kStepUpload: the connection's own text
      return {"", kBackupTechnical};
  }
}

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

tStoreFile::tStoreFile(tWorker& worker, tFileJob& job, std::int32_t number)
    : worker_(worker),
      connection_(worker.Connection()),
      job_(job),
      key_(connection_.GetKeyCheck()),
      number_(number),
      remote_(connection_.GetBackupDir() + "\\kt" + std::to_string(number_) + ".swf") {}

tStoreFile::~tStoreFile() {
  if (!second_.empty()) DeleteFileAt(second_);
  OverwriteWithFiller(key_);
}

std::optional<tMadeObject> tStoreFile::TakeMadeAhead() {
  tObjectMaker* maker = worker_.MakerAhead();
  return maker ? maker->Take(job_.Path) : std::nullopt;
}

bool tStoreFile::Report(const char* line1, double fraction) {
  return worker_.ReportProgress(line1, job_.Path, -1.0f, static_cast<float>(fraction), 0);
}

bool tStoreFile::Prepare() {
  return Open() && MakeTheObject() && Charge();
}

// Step 0: the file can be opened, and its size fits the index.
bool tStoreFile::Open() {
  const auto size = OpenableSize(job_.Path);
  if (!size) return false;
  if (*size > kLargestStoredSize) {
    step_ = kStepTooLarge;
    return false;
  }
  return true;
}

// Steps 1 to 9: the object in one read of the file: compressed and encrypted on the way
// into the temporary file, the checksum taken over the very bytes compressed; a file that
// changed while it was read stays queued.
bool tStoreFile::MakeTheObject() {
  step_ = kStepStartCompressor;
  std::optional<tMadeObject> ahead = TakeMadeAhead();
  if (ahead && ahead->noTempFile) {
    tempError_ = ahead->outcome.error != 0 ? ahead->outcome.error : EIO;
    return false;
  }
  if (!ahead) {
    errno = 0;
    second_ = PlatformTempFile("~KT");
    if (second_.empty()) {
      tempError_ = errno != 0 ? errno : EIO;
      return false;
    }
  }

  step_ = kStepCompress;
  tCodecOutcome made;
  if (ahead) {
    // Made on a maker's thread while the files before went up.
    second_ = std::move(ahead->file);
    made = std::move(ahead->outcome);
    read_ = std::move(ahead->read);
  } else {
    const tReadHook hook = worker_.ReadHook ? tReadHook([this](std::int64_t done) {
      if (worker_.ReadHook) worker_.ReadHook(job_.Path, done);
    })
                                            : tReadHook();
    made = MakeObject(
        key_, job_.Path, second_, [this](double f) { return Report("Komprimiere Datei", f); },
        &read_, hook);
  }
  if (made.result == tCodecResult::Stopped) step_ = kStepCompressStopped;
  // The object could not be written: the temporary folder, not the file, failed.
  if (made.result == tCodecResult::DestError) {
    step_ = kStepEncrypt;
    tempError_ = made.error != 0 ? made.error : EIO;
  }
  // The version must name exactly the bytes of its object: a file that changed while it was
  // read is stored again later, when it has come to rest.
  if (read_.changed) step_ = kStepChanged;
  if (!made.Ok() || read_.changed) return false;
  step_ = kStepEndCompressor;
  stored_ = made.written;
  if (read_.size > kLargestStoredSize || stored_ > kLargestStoredSize) {
    step_ = kStepTooLarge;
    return false;
  }
  return true;
}

// Steps 10 and 11: charge the quota (where the server tells one).
bool tStoreFile::Charge() {
  step_ = kStepQuota;
  // Without a quota of the server's, only the server itself can refuse (below).
  if (worker_.QuotaKnown &&
      (tWorker::SizeInKb(stored_) > worker_.QuotaFreeKb || worker_.FilesFree < 1))
    return false;

  step_ = kStepUpload;
  if (worker_.QuotaKnown) {
    --worker_.FilesFree;
    worker_.QuotaFreeKb -= static_cast<std::int32_t>(tWorker::SizeInKb(stored_));
    worker_.ShowQuota();
  }
  return true;
}

void tStoreFile::UploadHere() {
  const tConnectionResult uploaded = connection_.Upload(second_, remote_, job_.Path);
  Uploaded(uploaded, connection_.GetLastCode(), connection_.GetLastText(), true);
}

void tStoreFile::StoppedBeforeUpload() {
  step_ = kStepUploadStopped;
}

// Step 12 and the version: how the upload ended, wherever it ran.
void tStoreFile::Uploaded(tConnectionResult uploaded, std::int32_t code, const std::string& text,
                          bool stopAfterUpload) {
  step_ = uploaded == crAborted ? kStepUploadStopped : kStepUpload;
  // The server's own refusal for lack of space is out of space, as the quota's is.
  if (uploaded != crOk && IsOutOfSpaceAnswer(connection_.IsWebDav(), code)) step_ = kStepQuota;
  if (uploaded != crOk) {
    uploadError_ = text;
    return;
  }
  step_ = kStepUploadStopped;
  if (!Report("Berechne Prüfsumme", 0.0) && stopAfterUpload) return;
  AddVersion();
}

// Step 16: the version record, with the facts of the file as it was read.
void tStoreFile::AddVersion() {
  step_ = kStepAddVersion;
  tVerVersion& version = job_.File->CreateVersion(
      number_, static_cast<std::uint8_t>(KindOfRule(*job_.Rule)), read_.md5);
  version.FileTime = read_.fileTime;
  version.BackupTime = worker_.Clock();
  version.Size = static_cast<std::int32_t>(read_.size);
  version.StoredSize = static_cast<std::int32_t>(stored_);
  version.Missing = false;
  // Versions that went up on lanes end in the order they were numbered.
  std::int32_t& last = worker_.Roots().versions->LastNumber;
  last = std::max(last, number_);
  step_ = kStepDone;
}

tBackupResult tStoreFile::Conclude(std::string& status) {
  const tStepOutcome outcome = Outcome(step_);
  status = outcome.status;
  if (step_ == kStepUpload) status = uploadError_;
  if (const auto at = status.find("%s"); at != std::string::npos) status.replace(at, 2, second_);
  // The run's end names the folder: the status texts blame the compressor or the file.
  if (tempError_ != 0)
    worker_.LastRunNote = "Der temporäre Ordner " + TempDir() + " kann nicht beschrieben werden (" +
                          ErrorText(tempError_) +
                          "); die Dateien werden beim nächsten Lauf erneut versucht.";
  if (outcome.result != kBackupOutOfSpace) connection_.SetStepsDone(connection_.GetStepsDone() + 1);
  tWorker::Log("Sichere " + job_.Path + " wg. Regel \"" + (job_.Rule ? job_.Rule->GetName() : "") +
               "\" FileID=" + std::to_string(number_) + " Status: " + status);
  return outcome.result;
}

tBackupResult tWorker::BackupFile(tFileJob& job, std::string& status) {
  tStoreFile store(*this, job, roots_.versions->LastNumber + 1);
  if (store.Prepare()) store.UploadHere();
  return store.Conclude(status);
}

}  // namespace qb
