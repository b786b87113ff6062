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

tCliSession::tCliSession(tCommandContext& context) : context_(context), life_(context.host) {}

bool tCliSession::Open(int webDav) {
  std::string error;
  if (life_.Open(error, webDav)) return true;
  std::fprintf(context_.err, "%s\n", error.c_str());
  return false;
}

bool tCliSession::Load() {
  const std::string account = AppFile(kAccountFileName);
  if (!PathExists(account)) {
    std::fprintf(context_.err,
                 "Dieser Datenordner ist noch nicht eingerichtet. Bitte zuerst "
                 "\"quillbank-cli einrichten\" ausführen.\n");
    return false;
  }
  if (!Worker().Connection().LoadAccount(account)) return false;
  switch (Worker().ReadIndex(kIndexFileName)) {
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
    case kIndexDamaged:
      std::fprintf(context_.err, "Die Indexdatei ist beschädigt: %s\n",
                   AppFile(kIndexFileName).c_str());
      return false;
    default:
      std::fprintf(context_.err,
                   "Die Indexdatei ist ungültig oder beschädigt (oder das Konto gehört zu einem "
                   "anderen Schlüsselwort).\n");
      return false;
  }
}

bool tCliSession::Save() {
  std::string error;
  if (life_.Close(false, &error)) return true;
  std::fprintf(context_.err, "%s\n", error.c_str());
  return false;
}

}  // namespace qb::cli
