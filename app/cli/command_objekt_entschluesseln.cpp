/*
 * Implements "objekt-entschluesseln", which decrypts one stored object into a target path with the
 * key word. It writes into a temporary file beside the target and renames that file over the
 * target only after complete success.
 */
#include <cstdio>

#include "app/cli/cli_host.h"
#include "app/cli/command.h"
#include "app/cli/key_word.h"
#include "engine/key_chain.h"
#include "engine/payload_codec.h"
#include "platform/file_system.h"
#include "platform/temp_files.h"
#include "shell/core/paths.h"

namespace qb::cli {

int RunObjektEntschluesseln(tCommandContext& context) {
  std::optional<std::string> keyWord = ObtainKeyWord(context.args, context.err);
  if (context.args.size() != 2) {
    std::fprintf(context.err, "Aufruf: quillbank-cli objekt-entschluesseln OBJEKT ZIEL\n");
    return kExitUsage;
  }
  // A missing key word is reported only after the argument count has been checked, so a wrong call
  // shows the usage line first.
  if (!keyWord) return kExitFailure;
  // Only the key check derived from the key word is kept, in an erasing string; the key word
  // itself is erased at once.
  tErasingString keyCheck(KeyCheckFromKeyWord(*keyWord));
  EraseKey(*keyWord);
  const std::string& object = context.args[0];
  const std::string& target = context.args[1];

  // Into a temporary file beside the target, which replaces it only when complete.
  const auto [folder, name] = SplitPath(target);
  // A target without a folder part gets its temporary file in ".". An empty result means no file
  // could be created there.
  const std::string temp = CreateTempFileIn(folder.empty() ? "." : folder, ".~KT");
  if (temp.empty()) {
    std::fprintf(context.err, "Im Ordner von \"%s\" kann keine Datei angelegt werden.\n",
                 target.c_str());
    return kExitFailure;
  }
  // The callback returns whatever ProgressOne answers, which is passed back to RestoreObject for
  // each progress fraction.
  const tCodecOutcome outcome =
      RestoreObject(keyCheck.Get(), object, temp, [&context](double fraction) {
        return context.host.ProgressOne("Entschlüssele Objekt", fraction);
      });
  context.host.ProgressEnd();
  if (!outcome.Ok()) {
    // The partial output is removed, so a failed decryption leaves no half-written file and the
    // target stays untouched.
    DeleteFileAt(temp);
    std::fprintf(context.err,
                 "Das Objekt \"%s\" kann nicht entschlüsselt werden (falsches Schlüsselwort "
                 "oder beschädigtes Objekt): %s\n",
                 object.c_str(), outcome.message.c_str());
    return kExitFailure;
  }
  // rename replaces the target only at this point; if it fails, the temporary file is deleted and
  // the target remains as before.
  if (std::rename(temp.c_str(), target.c_str()) != 0) {
    DeleteFileAt(temp);
    std::fprintf(context.err, "\"%s\" kann nicht geschrieben werden.\n", target.c_str());
    return kExitFailure;
  }
  std::fprintf(context.out, "%s: %lld Bytes\n", target.c_str(),
               static_cast<long long>(outcome.written));
  return kExitOk;
}

}  // namespace qb::cli
