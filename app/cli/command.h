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
  // The command's options, one a line ("--json  Ausgabe als JSON"), German; null: none.
  const char* options = nullptr;
  // The command only reads what is stored: it never takes the data folder's lock, so it
  // works while another program (the service) runs a backup, and before the set-up it
  // creates nothing.
  bool readOnly = false;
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
int RunKontrollieren(tCommandContext& context);
int RunLoeschen(tCommandContext& context);
int RunPasswort(tCommandContext& context);
int RunHilfe(tCommandContext& context);

// The help of a command: usage, text, options and exit codes.
void PrintCommandHelp(const tCommand& command, std::FILE* out);
// The overview of every command.
void PrintOverview(std::FILE* out);
// The command of a name, or null.
const tCommand* FindCommand(const std::string& name);
// The command whose name is nearest to a mistyped one, or null when none is near.
const tCommand* NearestCommand(const std::string& name);

}  // namespace qb::cli
