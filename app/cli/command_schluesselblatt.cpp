/*
 * Implements "schluesselblatt", which writes a key sheet containing the key word to a target file.
 * If an account file exists, the check value derived from the key word must equal the stored one
 * before anything is written; without an account file there is nothing to compare. The sheet
 * template for the current language must also be found.
 */
#include <cstdio>

#include "app/cli/command.h"
#include "app/cli/key_word.h"
#include "engine/key_chain.h"
#include "engine/worker.h"
#include "platform/file_system.h"
#include "shell/core/host.h"
#include "shell/core/key_sheet.h"
#include "shell/core/paths.h"
#include "shell/core/settings.h"
#include "storage/account_file.h"

namespace qb::cli {

int RunSchluesselblatt(tCommandContext& context) {
  std::optional<std::string> keyWord = ObtainKeyWord(context.args, context.err);
  if (context.args.size() != 1) {
    // The key word is erased on a usage error as well.
    if (keyWord) EraseKey(*keyWord);
    std::fprintf(context.err,
                 "Aufruf: quillbank-cli schluesselblatt ZIEL [--schluesselwort-datei DATEI]\n");
    return kExitUsage;
  }
  if (!keyWord) return kExitFailure;
  // The key word moves into an erasing string and is not copied.
  tErasingString key(std::move(*keyWord));
  const std::string& target = context.args[0];

  // A sheet with a mistyped key word would be worthless after a total loss: when this data
  // directory is set up, the key word must be the one of its installation.
  const std::string accountFile = AppFile(kAccountFileName);
  if (PathExists(accountFile)) {
    tAccountData account;
    // A silent host keeps the loader quiet, so a failed read prints only the message below.
    tSilentHost silent;
    if (!LoadAccountFile(accountFile, account, &silent)) {
      std::fprintf(context.err, "Die Kontodatei \"%s\" kann nicht gelesen werden.\n",
                   accountFile.c_str());
      return kExitFailure;
    }
    tErasingString check(KeyCheckFromKeyWord(key.Get()));
    // The stored check is erased right after the comparison, whatever its result.
    const bool same = check.Get() == account.keyCheck;
    EraseKey(account.keyCheck);
    if (!same) {
      std::fprintf(context.err,
                   "Das Schlüsselwort passt nicht zu der Installation in \"%s\". Das "
                   "Schlüsselblatt wurde nicht geschrieben.\n",
                   ProgramDir().c_str());
      return kExitFailure;
    }
  }

  RegSetKeys(kProgramRegKey, kProgramRegKey);
  // An empty result from FindKeySheetTemplate means the template for KeySheetLanguage() is
  // missing.
  if (FindKeySheetTemplate(KeySheetLanguage()).empty()) {
    std::fprintf(context.err, "Die Vorlage \"%s\" für das Schlüsselblatt fehlt.\n",
                 KeySheetTemplateName(KeySheetLanguage()).c_str());
    return kExitFailure;
  }
  if (!WriteKeySheet(key.Get(), target)) {
    std::fprintf(context.err, "Das Schlüsselblatt kann nicht nach \"%s\" geschrieben werden.\n",
                 target.c_str());
    return kExitFailure;
  }
  // The message tells the user to delete the file after printing it, because it holds the key
  // word.
  std::fprintf(context.out,
               "Schlüsselblatt geschrieben: %s\n"
               "Drucken Sie es aus und bewahren Sie es sicher auf; löschen Sie danach die "
               "Datei, denn sie enthält Ihr Schlüsselwort.\n",
               target.c_str());
  return kExitOk;
}

}  // namespace qb::cli
