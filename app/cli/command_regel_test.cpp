/*
 * Implements "regel-test", which parses a rule text without saving it. It prints the including
 * folder and then each exclusion, warns if that folder does not exist, and lists every file the
 * rule matches. The rule hangs under a parentless holder node owned by a unique_ptr.
 */
#include <memory>

#include "app/cli/cli_host.h"
#include "app/cli/command.h"
#include "app/cli/options.h"
#include "app/cli/output.h"
#include "model/regel.h"
#include "platform/file_system.h"

namespace qb::cli {

int RunRegelTest(tCommandContext& context) {
  tOptions options;
  // Exactly one word is allowed, and it must not be empty; the whole rule therefore has to be
  // passed as one quoted argument.
  if (!options.Parse(context.args, {}, {}, context.err) || options.Words().size() != 1 ||
      options.Words()[0].empty()) {
    std::fprintf(context.err,
                 "Aufruf: quillbank-cli regel-test REGELTEXT\n"
                 "Die Regel bitte als ein Wort in Anführungszeichen angeben.\n");
    return kExitUsage;
  }
  auto holder = std::make_unique<tGenericNode>(static_cast<tGenericNode*>(nullptr));
  tRegel* rule = tGenericNode::NewChild<tRegel>(*holder);
  const std::string text = AbsoluteRuleText(options.Words()[0]);
  // Any failure of SetAsText is reported with the control-character message.
  if (!rule->SetAsText(text)) {
    std::fputs(kRuleControlCharacterText, context.err);
    return kExitUsage;
  }
  // The first part is the including folder and must start with "/"; the parts after it are
  // exclusions.
  if (rule->Count() == 0 || rule->Prim(0)->Path().empty() || rule->Prim(0)->Path()[0] != '/') {
    std::fprintf(context.err,
                 "Die Regel \"%s\" nennt keinen absoluten Ordner (er muss mit \"/\" beginnen).\n",
                 text.c_str());
    return kExitUsage;
  }

  std::fprintf(context.out, "%s\n", rule->Prim(0)->Description().c_str());
  for (int i = 1; i < rule->Count(); ++i)
    std::fprintf(context.out, "Ausgenommen: %s\n", rule->Prim(i)->Description().c_str());
  // A missing folder only produces a note; the file walk still runs.
  if (!IsExistingDirectory(rule->Prim(0)->Path()))
    std::fprintf(context.err, "Hinweis: Der Ordner \"%s\" existiert nicht.\n",
                 rule->Prim(0)->Path().c_str());

  long count = 0;
  // The callback returns 0 to keep going. A non-zero result from ForEachFile means the walk
  // stopped, and it is reported with the number of files printed so far.
  const int result = rule->ForEachFile(
      [&](const std::string& fileName, tRegel&) {
        std::fprintf(context.out, "%s\n", TerminalText(fileName).c_str());
        ++count;
        return 0;
      },
      &context.host);
  context.host.ProgressEnd();
  if (result != 0) {
    std::fprintf(context.err, "Abgebrochen nach %ld Dateien.\n", count);
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace qb::cli
