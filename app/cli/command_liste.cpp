#include <cstdio>

#include "app/cli/cli_host.h"
#include "app/cli/command.h"
#include "app/cli/session.h"
#include "app/cli/tree_lookup.h"
#include "engine/model_roots.h"
#include "engine/worker.h"
#include "model/version_display.h"
#include "model/version_tree.h"

namespace qb::cli {

int RunListe(tCommandContext& context) {
  if (context.args.size() > 1) {
    std::fprintf(context.err, "Aufruf: quillbank-cli liste [ORDNER]\n");
    return kExitUsage;
  }
  tCliSession session(context);
  if (!session.OpenInstalled()) return kExitFailure;
  tVerDir* dir = context.args.empty()
                     ? session.Roots().versions.get()
                     : FindStoredFolder(*session.Roots().versions, context.args[0]);
  if (!dir) {
    std::fprintf(context.err, "Der Ordner \"%s\" ist nicht gesichert.\n",
                 TerminalText(context.args[0]).c_str());
    return kExitFailure;
  }
  for (const tFolderRow& row : FolderContentsRows(*dir)) {
    if (row.dir)
      std::fprintf(context.out, "%s%s\n", TerminalText(row.name).c_str(),
                   row.name == "/" ? "" : "/");
    else
      std::fprintf(context.out, "%s\t%s\t%s\t%s\n", TerminalText(row.name).c_str(),
                   row.size.c_str(), row.fileTime.c_str(), row.backupTime.c_str());
  }
  return kExitOk;
}

int RunVersionen(tCommandContext& context) {
  if (context.args.size() != 1) {
    std::fprintf(context.err, "Aufruf: quillbank-cli versionen DATEI\n");
    return kExitUsage;
  }
  tCliSession session(context);
  if (!session.OpenInstalled()) return kExitFailure;
  tVerFile* file = FindStoredFile(*session.Roots().versions, context.args[0]);
  if (!file) {
    std::fprintf(context.err, "Die Datei \"%s\" ist nicht gesichert.\n",
                 TerminalText(context.args[0]).c_str());
    return kExitFailure;
  }
  for (const tVersionRow& row : VersionRows(*file))
    std::fprintf(context.out, "%d\t%s\t%s\t%s\t%s\t%s\n", row.version->Number, row.fileTime.c_str(),
                 row.backupTime.c_str(), row.size.c_str(), row.kindName.c_str(), row.state.c_str());
  return kExitOk;
}

}  // namespace qb::cli
