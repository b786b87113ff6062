// Storing one queued file as a new version: compress and encrypt it in one read (taking its
// checksum on the way) into a temporary file, charge the quota, upload it as the next
// numbered object and add the version record. A step variable names the step in
// progress; the step that ends the sequence chooses the status text and the result.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>

#include "engine/key_chain.h"
#include "engine/model_roots.h"
#include "engine/object_maker.h"
#include "engine/payload_codec.h"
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

// One file on its way to the server: the steps share the temporary files, the object's
// number and what the compressor read. Each step returns false when it ends the sequence,
// with `step` naming the step that did.
class tStoreFile {
 public:
  tStoreFile(tWorker& worker, tFileJob& job)
      : worker_(worker),
        connection_(worker.Connection()),
        job_(job),
        key_(connection_.GetKeyCheck()),
        number_(worker.Roots().versions->LastNumber + 1),
        remote_(connection_.GetBackupDir() + "\\kt" + std::to_string(number_) + ".swf") {}
  // The temporary files go, and the local copy of the key is overwritten.
  ~tStoreFile() {
    if (!second_.empty()) DeleteFileAt(second_);
    OverwriteWithFiller(key_);
  }
  tStoreFile(const tStoreFile&) = delete;
  tStoreFile& operator=(const tStoreFile&) = delete;

  // The whole sequence; `step` tells where it ended.
  void Run() {
    if (Open() && MakeTheObject() && Upload()) AddVersion();
  }

  int step = kStepOpen;
  std::int32_t Number() const { return number_; }
  const std::string& SecondFile() const { return second_; }
  const std::string& UploadError() const { return uploadError_; }
  // The error number when the temporary folder refused the object (full, read-only), else 0.
  int TempError() const { return tempError_; }

 private:
  bool Open();
  bool MakeTheObject();
  bool Upload();
  void AddVersion();
  std::optional<tMadeObject> TakeMadeAhead() {
    tObjectMaker* maker = worker_.MakerAhead();
    return maker ? maker->Take(job_.Path) : std::nullopt;
  }
  bool Report(const char* line1, double fraction) {
    return worker_.ReportProgress(line1, job_.Path, -1.0f, static_cast<float>(fraction), 0);
  }

  tWorker& worker_;
  tQuillbankConnection& connection_;
  tFileJob& job_;
  std::string key_;
  const std::int32_t number_;
  const std::string remote_;
  std::string second_;  // the object on its way
  std::string uploadError_;
  int tempError_ = 0;
  std::int64_t stored_ = 0;
  tSourceRead read_;
};

// Step 0: the file can be opened, and its size fits the index.
bool tStoreFile::Open() {
  const auto size = OpenableSize(job_.Path);
  if (!size) return false;
  if (*size > kLargestStoredSize) {
    step = kStepTooLarge;
    return false;
  }
  return true;
}

// Steps 1 to 9: the object in one read of the file: compressed and encrypted on the way
// into the temporary file, the checksum taken over the very bytes compressed; a file that
// changed while it was read stays queued.
bool tStoreFile::MakeTheObject() {
  step = kStepStartCompressor;
  errno = 0;
  second_ = PlatformTempFile("~KT");
  if (second_.empty()) {
    tempError_ = errno != 0 ? errno : EIO;
    return false;
  }

  step = kStepCompress;
  tCodecOutcome made;
  if (std::optional<tMadeObject> ahead = TakeMadeAhead()) {
    // Made on the maker's thread while the previous file uploaded.
    DeleteFileAt(second_);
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
  if (made.result == tCodecResult::Stopped) step = kStepCompressStopped;
  // The object could not be written: the temporary folder, not the file, failed.
  if (made.result == tCodecResult::DestError) {
    step = kStepEncrypt;
    tempError_ = made.error != 0 ? made.error : EIO;
  }
  // The version must name exactly the bytes of its object: a file that changed while it was
  // read is stored again later, when it has come to rest.
  if (read_.changed) step = kStepChanged;
  if (!made.Ok() || read_.changed) return false;
  step = kStepEndCompressor;
  stored_ = made.written;
  if (read_.size > kLargestStoredSize || stored_ > kLargestStoredSize) {
    step = kStepTooLarge;
    return false;
  }
  return true;
}

// Steps 10 to 12: charge the quota (where the server tells one) and upload the object.
bool tStoreFile::Upload() {
  step = kStepQuota;
  // Without a quota of the server's, only the server itself can refuse (below).
  if (worker_.QuotaKnown &&
      (tWorker::SizeInKb(stored_) > worker_.QuotaFreeKb || worker_.FilesFree < 1))
    return false;

  step = kStepUpload;
  if (worker_.QuotaKnown) {
    --worker_.FilesFree;
    worker_.QuotaFreeKb -= static_cast<std::int32_t>(tWorker::SizeInKb(stored_));
    worker_.ShowQuota();
  }
  const tConnectionResult uploaded = connection_.Upload(second_, remote_, job_.Path);
  if (uploaded == crAborted) step = kStepUploadStopped;
  // The server's own refusal for lack of space is out of space, as the quota's is.
  if (uploaded != crOk && IsOutOfSpaceAnswer(connection_.IsWebDav(), connection_.GetLastCode()))
    step = kStepQuota;
  if (uploaded != crOk) {
    uploadError_ = connection_.GetLastText();
    return false;
  }
  step = kStepUploadStopped;
  return Report("Berechne Prüfsumme", 0.0);
}

// Step 16: the version record, with the facts of the file as it was read.
void tStoreFile::AddVersion() {
  step = kStepAddVersion;
  tVerVersion& version = job_.File->CreateVersion(
      number_, static_cast<std::uint8_t>(KindOfRule(*job_.Rule)), read_.md5);
  version.FileTime = read_.fileTime;
  version.BackupTime = worker_.Clock();
  version.Size = static_cast<std::int32_t>(read_.size);
  version.StoredSize = static_cast<std::int32_t>(stored_);
  version.Missing = false;
  worker_.Roots().versions->LastNumber = number_;
  step = kStepDone;
}

}  // namespace

tBackupResult tWorker::BackupFile(tFileJob& job, std::string& status) {
  tStoreFile store(*this, job);
  store.Run();
  const tStepOutcome outcome = Outcome(store.step);
  status = outcome.status;
  if (store.step == kStepUpload) status = store.UploadError();
  if (const auto at = status.find("%s"); at != std::string::npos)
    status.replace(at, 2, store.SecondFile());
  // The run's end names the folder: the status texts blame the compressor or the file.
  if (store.TempError() != 0)
    LastRunNote = "Der temporäre Ordner " + TempDir() + " kann nicht beschrieben werden (" +
                  ErrorText(store.TempError()) +
                  "); die Dateien werden beim nächsten Lauf erneut versucht.";
  if (outcome.result != kBackupOutOfSpace)
    connection_->SetStepsDone(connection_->GetStepsDone() + 1);
  Log("Sichere " + job.Path + " wg. Regel \"" + (job.Rule ? job.Rule->GetName() : "") +
      "\" FileID=" + std::to_string(store.Number()) + " Status: " + status);
  return outcome.result;
}

}  // namespace qb
