/*
 * Runs the "update-pruefen" command, which rejects any argument. It asks the update server through
 * CheckForUpdate, using the product id and the UpdateBasis setting, and shows progress through the
 * host. The returned code is then sorted: codes from kUpdateRegistryWriteFailed up mean no answer
 * was reached, codes below kUpdateNone count as cancelled, and only the rest print to standard
 * output with exit 0.
 */
#include <cstdio>

#include "app/cli/cli_host.h"
#include "app/cli/command.h"
#include "shell/core/settings.h"
#include "shell/core/update_check.h"
#include "storage/update_http.h"

namespace qb::cli {

int RunUpdatePruefen(tCommandContext& context) {
  if (!context.args.empty()) {
    std::fprintf(context.err, "Aufruf: quillbank-cli update-pruefen\n");
    return kExitUsage;
  }
  RegSetKeys(kProgramRegKey, kProgramRegKey);
  tWinInetUpdateHttp http;
  const std::int32_t code = CheckForUpdate(
      UpdateProductIdFromSettings(), ReadSetting(kUpdateBasis), "",
      [&context](double fraction) {
        return context.host.ProgressOne("Suche nach Updates", fraction);
      },
      http);
  // Closes the progress display before any result text is printed, whatever the outcome.
  context.host.ProgressEnd();
  const std::string text = UpdateCodeText(code);
  if (code >= kUpdateRegistryWriteFailed) {
    std::fprintf(context.err,
                 "Leider konnte nicht festgestellt werden, ob ein Update vorhanden ist, da beim "
                 "Internetzugriff auf den Updateserver ein Fehler aufgetreten ist: %s\n",
                 text.c_str());
    return kExitFailure;
  }
  if (code < kUpdateNone) {  // cancelled
    std::fprintf(context.err, "%s\n", text.c_str());
    return kExitFailure;
  }
  std::fprintf(context.out, "%s\n", text.c_str());
  return kExitOk;
}

}  // namespace qb::cli
