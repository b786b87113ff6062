#include "app/cli/session.h"

#include <cstdio>

#include "app/cli/cli_host.h"
#include "app/cli/command.h"
#include "engine/connection_factory.h"
#include "engine/restore_journal.h"
#include "engine/worker.h"
#include "platform/data_lock.h"
#include "platform/file_system.h"
#include "shell/core/log.h"
#include "shell/core/paths.h"
#include "shell/core/settings.h"
#include "storage/connection.h"

namespace qb::cli {

struct tCliSession::tLock {
  tDataDirectoryLock lock;
};

tCliSession::tCliSession(tCommandContext& context) : context_(context) {}

tCliSession::~tCliSession() {
  worker_.reset();
  roots_.versions.reset();
  roots_.rules.reset();
}

bool tCliSession::Open(int webDav) {
  const std::string dataDir = ExcludeBackslashes(ProgramDir());
  lock_ = std::make_unique<tLock>();
  if (!lock_->lock.Acquire(dataDir)) {
    std::fprintf(context_.err,
                 "Ein anderes Quillbank-Programm arbeitet gerade mit dem Datenordner %s. Bitte "
                 "versuchen Sie es später noch einmal.\n",
                 dataDir.c_str());
    return false;
  }
  try {
    InstallProgramLog(dataDir);
  } catch (const std::exception& e) {
    std::fprintf(context_.err, "Die Protokolldatei kann nicht geschrieben werden: %s\n", e.what());
    return false;
  }
  RegSetKeys(kProgramRegKey, kProgramRegKey);
  DeleteByMask(JoinPath(TempDir(), "~KT*.tmp"), nullptr);
  CleanUpUnfinishedRestores();
  roots_.CreateFresh();
  const bool kind = webDav < 0 ? ReadSetting(kWebDAV) : webDav != 0;
  auto connection = MakeConnection(kind, &context_.host);
  if (!connection) {
    std::fprintf(context_.err, "Die Verbindung zum Server kann nicht angelegt werden.\n");
    return false;
  }
  worker_ = std::make_unique<tWorker>(std::move(connection), roots_, context_.host);
  worker_->IndexFileChanged = ReadSetting(kIndexFileChanged);
  return true;
}

bool tCliSession::Load() {
  const std::string account = AppFile(kAccountFileName);
  if (!PathExists(account)) {
    std::fprintf(context_.err,
                 "Dieser Datenordner ist noch nicht eingerichtet. Bitte zuerst "
                 "\"quillbank-cli einrichten\" ausführen.\n");
    return false;
  }
  if (!worker_->Connection().LoadAccount(account)) return false;
  switch (worker_->ReadIndex(kIndexFileName)) {
    case kIndexLoaded:
      return true;
    case kIndexNotOpened:
      std::fprintf(context_.err, "Die Indexdatei %s kann nicht geöffnet werden.\n",
                   AppFile(kIndexFileName).c_str());
      return false;
    case kIndexUnsupported:
      std::fprintf(context_.err,
                   "Die Indexdatei wurde mit einer neueren Version von Orvane Quillbank "
                   "erstellt.\n");
      return false;
    default:
      std::fprintf(context_.err,
                   "Die Indexdatei ist ungültig oder beschädigt (oder das Konto gehört zu einem "
                   "anderen Schlüsselwort).\n");
      return false;
  }
}

bool tCliSession::Save() {
  WriteSetting(kIndexFileChanged, worker_->IndexFileChanged);
  std::string reason;
  if (worker_->WriteIndex(&reason)) return true;
  std::fprintf(context_.err, "Die Indexdatei kann nicht geschrieben werden. (%s)\n",
               reason.c_str());
  return false;
}

}  // namespace qb::cli
