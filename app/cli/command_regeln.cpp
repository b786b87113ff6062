/*
 * Provides three commands on the stored rule sets, one set per schedule kind. "regel-neu" adds a
 * rule, "regeln" lists all rules, and "regel-loeschen" removes one rule given by kind and 1-based
 * number. Kinds are given as words and mapped by KindOfWord. Both changing commands mark the index
 * as changed and save the session.
 */
#include <cstdio>

#include "app/cli/cli_host.h"
#include "app/cli/command.h"
#include "app/cli/json_writer.h"
#include "app/cli/options.h"
#include "app/cli/output.h"
#include "app/cli/session.h"
#include "engine/worker.h"
#include "model/regel_menge.h"
#include "platform/file_system.h"
#include "platform/text.h"

namespace qb::cli {
namespace {

// The schedule kinds by their words on the command line.
int KindOfWord(const std::string& word) {
  // The array index is the kind. Entry 0 is never matched, because the loop starts at 1; a word
  // matches either its command-line spelling or KindName, and anything else gives 0.
  static const char* const kWords[] = {"",          "sofort",    "taeglich", "woechentlich",
                                       "14-taegig", "monatlich", "einmal"};
  for (int kind = 1; kind < kKindCount; ++kind)
    if (word == kWords[kind] || word == KindName(kind)) return kind;
  return 0;
}

}  // namespace

int RunRegelNeu(tCommandContext& context) {
  tOptions options;
  // All three options take values; --ausnahme may be repeated and is read with Values.
  if (!options.Parse(context.args, {"--art", "--name", "--ausnahme"}, {}, context.err))
    return kExitUsage;
  // A missing --art becomes "", which maps to kind 0 and so to the usage line.
  const int kind = KindOfWord(options.Value("--art").value_or(""));
  if (kind == 0 || options.Words().size() != 1) {
    std::fprintf(context.err,
                 "Aufruf: quillbank-cli regel-neu --art "
                 "sofort|taeglich|woechentlich|14-taegig|monatlich|einmal [--name NAME] "
                 "[--ausnahme TEXT]... REGELTEXT\n");
    return kExitUsage;
  }
  std::vector<std::string> exclusions = options.Values("--ausnahme");
  // With exclusions of their own the rule text is the including part as a whole (a name
  // may hold " - ").
  const std::string text = exclusions.empty() ? AbsoluteRuleText(options.Words()[0])
                                              : AbsoluteRulePart(options.Words()[0]);
  // Each exclusion is made absolute as a single part, the same way as the including part.
  for (std::string& exclusion : exclusions)
    exclusion = AbsoluteRulePart(exclusion);
  const std::string name = options.Value("--name").value_or("");
  // Control characters are checked in every text before the session is opened, so a rejected call
  // touches no data.
  bool control = HasControlCharacters(text) || HasControlCharacters(name);
  for (const std::string& exclusion : exclusions)
    control = control || HasControlCharacters(exclusion);
  if (control) {
    std::fputs(kRuleControlCharacterText, context.err);
    return kExitUsage;
  }
  tCliSession session(context);
  if (!session.OpenInstalled()) return kExitFailure;
  // The new rule is a child of the set from the start, so each rejection below has to destroy it
  // again before returning.
  tRegelMenge& set = session.Roots().rules->Menge(kind);
  tRegel* rule = tGenericNode::NewChild<tRegel>(set);
  // With exclusions of their own the rule text is the including part as a whole.
  if (exclusions.empty())
    rule->SetAsText(text);
  else
    rule->SetParts(text, exclusions);
  // Every part, including the exclusions, must start with "/"; a rule with no parts is rejected as
  // well.
  bool absolute = rule->Count() > 0;
  for (int i = 0; i < rule->Count(); ++i)
    absolute = absolute && !rule->Prim(i)->Path().empty() && rule->Prim(i)->Path()[0] == '/';
  if (!absolute) {
    tGenericNode::Destroy(rule);
    std::fprintf(context.err,
                 "Die Regel \"%s\" nennt keinen absoluten Ordner (er muss mit \"/\" beginnen).\n",
                 text.c_str());
    return kExitUsage;
  }
  // As the rule dialog asks for an existing folder.
  if (!IsExistingDirectory(rule->Prim(0)->Path())) {
    const std::string folder = rule->Prim(0)->Path();
    tGenericNode::Destroy(rule);
    std::fprintf(context.err,
                 "Den Ordner \"%s\" gibt es nicht. Bitte wählen Sie einen existierenden "
                 "Ordner.\n",
                 TerminalText(folder).c_str());
    return kExitUsage;
  }
  // Without --name, the rule is named after the description of its including part.
  rule->SetName(name.empty() ? rule->Prim(0)->Description() : name);
  // The index is marked as changed before Save.
  session.Worker().IndexFileChanged = true;
  if (!session.Save()) return kExitFailure;
  // The second column is set.Count() after the addition.
  std::fprintf(context.out, "%s\t%d\t%s\t%s\n", set.GetName().c_str(), set.Count(),
               TerminalText(rule->GetName()).c_str(), TerminalText(rule->GetAsText()).c_str());
  return kExitOk;
}

int RunRegeln(tCommandContext& context) {
  tOptions options;
  if (!options.Parse(context.args, {}, {"--json"}, context.err) || !options.Words().empty()) {
    std::fprintf(context.err, "Aufruf: quillbank-cli regeln [--json]\n");
    return kExitUsage;
  }
  tCliSession session(context);
  if (!session.OpenToRead()) return kExitFailure;
  // JSON output is one flat array over all kinds in kind order. "number" is the 1-based position
  // within the set, which is the number regel-loeschen expects.
  if (options.Flag("--json")) {
    tJsonWriter json;
    json.BeginArray();
    for (int kind = 1; kind < kKindCount; ++kind) {
      const tRegelMenge& set = session.Roots().rules->Menge(kind);
      for (int i = 0; i < set.Count(); ++i) {
        const tRegel& rule = *set.Rule(i);
        json.BeginObject();
        json.Key("kind");
        json.Integer(kind);
        json.Key("kind_name");
        json.String(set.GetName());
        json.Key("number");
        json.Integer(i + 1);
        json.Key("name");
        json.String(rule.GetName());
        json.Key("text");
        json.String(rule.GetAsText());
        // JsonPrims adds the rule's parts to the same object.
        JsonPrims(json, rule);
        json.EndObject();
      }
    }
    json.EndArray();
    std::fprintf(context.out, "%s\n", json.Text().c_str());
    return kExitOk;
  }
  HeaderLine(context.out, "Art\tNr\tName\tRegeltext");
  for (int kind = 1; kind < kKindCount; ++kind) {
    const tRegelMenge& set = session.Roots().rules->Menge(kind);
    for (int i = 0; i < set.Count(); ++i)
      std::fprintf(context.out, "%s\t%d\t%s\t%s\n", set.GetName().c_str(), i + 1,
                   TerminalText(set.Rule(i)->GetName()).c_str(),
                   TerminalText(set.Rule(i)->GetAsText()).c_str());
  }
  return kExitOk;
}

int RunRegelLoeschen(tCommandContext& context) {
  // The arguments are read directly, without tOptions: exactly two words, the kind first.
  const int kind = context.args.size() == 2 ? KindOfWord(context.args[0]) : 0;
  int number = 0;
  // atoi gives 0 for a non-numeric word, which leads to the usage line; "3x" reads as 3.
  if (kind != 0) number = std::atoi(context.args[1].c_str());
  if (kind == 0 || number < 1) {
    std::fprintf(context.err, "Aufruf: quillbank-cli regel-loeschen ART NR\n");
    return kExitUsage;
  }
  tCliSession session(context);
  if (!session.OpenInstalled()) return kExitFailure;
  tRegelMenge& set = session.Roots().rules->Menge(kind);
  // Rule returns null for a position beyond the set.
  tRegel* rule = set.Rule(number - 1);
  if (!rule) {
    std::fprintf(context.err, "Im Regelsatz \"%s\" gibt es keine Regel %d.\n",
                 set.GetName().c_str(), number);
    return kExitFailure;
  }
  // The name is printed before Destroy, because the rule no longer exists afterwards.
  std::fprintf(context.out, "Gelöscht: %s\n", TerminalText(rule->GetName()).c_str());
  tGenericNode::Destroy(rule);
  session.Worker().IndexFileChanged = true;
  return session.Save() ? kExitOk : kExitFailure;
}

}  // namespace qb::cli
