#include "engine/program_life.h"

#include <sys/stat.h>

#include <array>
#include <exception>
#include <string>

#include "engine/connection_factory.h"
#include "engine/restore_journal.h"
#include "engine/worker.h"
#include "platform/data_lock.h"
#include "platform/file_system.h"
#include "platform/temp_files.h"
#include "shell/core/log.h"
#include "shell/core/paths.h"
#include "shell/core/settings.h"
#include "storage/connection.h"

namespace qb {

struct tProgramLife::tLock {
  tDataDirectoryLock lock;
};

namespace {

// How one file looks on disk: a file replaced by a rename has another inode, one written in
// place another size or time. All zero for a file that is not there.
struct tFileStamp {
  std::int64_t device = 0, inode = 0, size = 0, modifiedNs = 0;
  bool operator==(const tFileStamp&) const = default;
};

tFileStamp StampOf(const std::string& path) {
  struct stat facts {};
  if (path.empty() || stat(path.c_str(), &facts) != 0) return {};
  return {static_cast<std::int64_t>(facts.st_dev), static_cast<std::int64_t>(facts.st_ino),
          static_cast<std::int64_t>(facts.st_size),
          static_cast<std::int64_t>(facts.st_mtim.tv_sec) * 1000000000 + facts.st_mtim.tv_nsec};
}

}  // namespace

// The index, the account file and the settings file, in this order.
struct tProgramLife::tStamps {
  std::array<tFileStamp, 3> files;

  static tStamps Now() {
    return {{StampOf(AppFile(kIndexFileName)), StampOf(AppFile(kAccountFileName)),
             StampOf(Settings().RegistryFile())}};
  }
};

tProgramLife::tProgramLife(tHost& host) : host_(host) {}

tProgramLife::~tProgramLife() {
  worker_.reset();
  roots_.versions.reset();
  roots_.rules.reset();
}

bool tProgramLife::MakeWorker(std::string& error, int webDav) {
  roots_.CreateFresh();
  const bool kind = webDav < 0 ? ReadSetting(kWebDAV) : webDav != 0;
  auto connection = MakeConnection(kind, &host_);
  if (!connection) {
    error = "Die Verbindung zum Server kann nicht angelegt werden.";
    return false;
  }
  worker_ = std::make_unique<tWorker>(std::move(connection), roots_, host_);
  worker_->IndexFileChanged = ReadSetting(kIndexFileChanged);
  return true;
}

bool tProgramLife::OpenForReading(std::string& error, int webDav) {
  RegSetKeys(kProgramRegKey, kProgramRegKey);
  return MakeWorker(error, webDav);
}

void tProgramLife::LetGo() {
  letGo_ = std::make_unique<tStamps>(tStamps::Now());
  lock_.reset();
}

bool tProgramLife::Holding() const {
  return lock_ && lock_->lock.Held();
}

bool tProgramLife::ChangedSinceLetGo() const {
  return letGo_ && !Holding() && tStamps::Now().files != letGo_->files;
}

bool tProgramLife::TakeBack(std::string& error, bool* busy) {
  if (busy) *busy = false;
  if (Holding()) return true;
  const std::string dataDir = ExcludeBackslashes(ProgramDir());
  auto lock = std::make_unique<tLock>();
  if (!lock->lock.Acquire(dataDir)) {
    if (lock->lock.Error() != 0) {
      error = "Der Datenordner " + dataDir + " kann nicht beschrieben werden (" +
              ErrorText(lock->lock.Error()) + ").";
      return false;
    }
    if (busy) *busy = true;
    error = "Ein anderes Quillbank-Programm arbeitet gerade mit dem Datenordner " + dataDir + ".";
    return false;
  }
  lock_ = std::move(lock);
  const tStamps now = tStamps::Now();
  const tStamps before = letGo_ ? *letGo_ : now;
  letGo_.reset();
  if (worker_ && now.files[1] != before.files[1] &&
      !worker_->Connection().LoadAccount(AppFile(kAccountFileName))) {
    error = "Die Kontodatei " + AppFile(kAccountFileName) + " kann nicht gelesen werden.";
    LetGo();
    return false;
  }
  if (worker_ && now.files[0] != before.files[0] && worker_->ReloadIndex() != kIndexLoaded) {
    error = "Die Indexdatei " + AppFile(kIndexFileName) + " kann nicht gelesen werden.";
    LetGo();
    return false;
  }
  if (worker_) worker_->IndexFileChanged = ReadSetting(kIndexFileChanged);
  return true;
}

bool tProgramLife::Open(std::string& error, int webDav, bool* busy) {
  if (busy) *busy = false;
  const std::string dataDir = ExcludeBackslashes(ProgramDir());
  lock_ = std::make_unique<tLock>();
  if (!lock_->lock.Acquire(dataDir)) {
    if (lock_->lock.Error() != 0) {
      error = "Der Datenordner " + dataDir + " kann nicht beschrieben werden (" +
              ErrorText(lock_->lock.Error()) + ").";
    } else {
      if (busy) *busy = true;
      error = "Ein anderes Quillbank-Programm arbeitet gerade mit dem Datenordner " + dataDir +
              ". Bitte versuchen Sie es später noch einmal.";
    }
    return false;
  }
  // Objects and downloads pass through the private temporary folder: without it nothing
  // could be stored or restored, and a failure there would look like one of the network.
  if (std::string why; PrivateTempFolder(dataDir, &why).empty()) {
    error = why;
    return false;
  }
  try {
    InstallProgramLog(dataDir);
  } catch (const std::exception& e) {
    error = std::string("Die Protokolldatei kann nicht geschrieben werden: ") + e.what();
    return false;
  }
  RegSetKeys(kProgramRegKey, kProgramRegKey);
  // Left-overs of earlier runs: temporary objects and index downloads, printed key sheets,
  // restores that were killed while they wrote.
  DeleteByMask(JoinPath(TempDir(), "~KT*.tmp"), nullptr);
  DeleteByMask(JoinPath(TempDir(), "quillbank*.rtf"), nullptr);
  CleanUpUnfinishedRestores();
  // Writes of the index, the account file and the index's stamps that were killed before
  // their rename leave the new file beside the old one; the data folder is ours while the
  // lock is held.
  for (const char* name :
       {kIndexFileName, kAccountFileName, kIndexStampFileName, kIndexUploadFileName})
    DeleteByMask(JoinPath(dataDir, std::string(name) + ".tmp-*"), nullptr);
  return MakeWorker(error, webDav);
}

bool tProgramLife::StartUp(bool& mustShow) {
  mustShow = false;
  return worker_ && worker_->StartUp(mustShow);
}

bool tProgramLife::Close(bool startFailed, std::string* error) {
  if (!worker_) return true;
  WriteSetting(kIndexFileChanged, worker_->IndexFileChanged);
  if (startFailed) return true;
  std::string reason;
  if (worker_->WriteIndex(&reason)) return true;
  if (error) *error = "Die Indexdatei kann nicht geschrieben werden. (" + reason + ")";
  return false;
}

}  // namespace qb
