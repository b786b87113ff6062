#pragma once
// The commands of the command-line program.

#include <cstdio>
#include <string>
#include <vector>

namespace qb::cli {

class tCliHost;

enum tExitCode : int { kExitOk = 0, kExitFailure = 1, kExitUsage = 2 };

struct tCommandContext {
  std::vector<std::string> args;  // the words after the command name
  tCliHost& host;
  std::FILE* out;
  std::FILE* err;
};

struct tCommand {
  const char* name;
  const char* usage;  // the arguments, e.g. "REGELTEXT"
  const char* help;   // what the command does, German, may span lines
  int (*run)(tCommandContext& context);
  const char* exits = nullptr;  // the exit codes, German (when they say more than 0/1/2)
};

// The answer to a rule text with a control character (a line feed, a tab, an escape, ...).
inline constexpr const char* kRuleControlCharacterText =
    "Der Regeltext enthält ein Steuerzeichen (etwa einen Zeilenumbruch, einen Tabulator oder "
    "ein Escape-Zeichen). Regeln mit Steuerzeichen werden nicht angenommen.\n";

// All commands, in the order the help lists them.
const std::vector<tCommand>& Commands();

// The commands (one source file each).
int RunRegelTest(tCommandContext& context);
int RunObjektEntschluesseln(tCommandContext& context);
int RunIndexAnzeigen(tCommandContext& context);
int RunEinrichten(tCommandContext& context);
int RunEinstellung(tCommandContext& context);
int RunRegelNeu(tCommandContext& context);
int RunRegeln(tCommandContext& context);
int RunRegelLoeschen(tCommandContext& context);
int RunSichern(tCommandContext& context);
int RunPruefen(tCommandContext& context);
int RunDienst(tCommandContext& context);
int RunListe(tCommandContext& context);
int RunVersionen(tCommandContext& context);
int RunWiederherstellen(tCommandContext& context);
int RunQuota(tCommandContext& context);
int RunSchluesselblatt(tCommandContext& context);
int RunUpdatePruefen(tCommandContext& context);

}  // namespace qb::cli
