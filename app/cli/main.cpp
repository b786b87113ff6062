// quillbank-cli: the program without windows, for servers, scripts and recovery.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "app/cli/cli_host.h"
#include "app/cli/command.h"
#include "app/cli/key_word.h"
#include "platform/data_dir.h"
#include "platform/file_system.h"
#include "shell/core/paths.h"
#include "shell/core/update_check.h"

namespace qb::cli {
namespace {

bool IsHelp(const std::string& word) {
  return word == "--hilfe" || word == "--help" || word == "-h";
}

void PrintVersion(std::FILE* out) {
  // As the desktop program's information window shows it: "Version 3.00  (Build 620)".
  std::fprintf(out, "quillbank-cli Version %d.%d%d  (Build %d)\n", QUILLBANK_VERSION_MAJOR,
               QUILLBANK_VERSION_MINOR, QUILLBANK_VERSION_RELEASE, ProgramBuild());
}

// The words of the command line without the program's own options (--home, --config,
// --version, help), which may stand anywhere; "--" ends the options, and what follows it
// is passed on as it is.
struct tCommandLine {
  std::vector<std::string> words;
  std::optional<std::string> home;
  std::optional<std::string> config;
  bool help = false;
  bool version = false;
  std::string error;  // a program option without its value
};

// True when the command of the line takes "--version N" (a version number of its own): then
// "--version" is its option, not the program's.
bool CommandTakesVersion(const std::vector<std::string>& all) {
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i] == "--home" || all[i] == "--config") {
      ++i;
      continue;
    }
    if (all[i] == "--") return false;
    if (all[i].rfind("-", 0) == 0) continue;
    const tCommand* command = FindCommand(all[i]);
    return command && command->options && std::strstr(command->options, "--version N") != nullptr;
  }
  return false;
}

tCommandLine Split(const std::vector<std::string>& all) {
  tCommandLine line;
  const bool versionIsTheCommands = CommandTakesVersion(all);
  bool options = true;
  for (size_t i = 0; i < all.size(); ++i) {
    const std::string& word = all[i];
    if (options && word == "--") {
      options = false;
      line.words.push_back(word);
      continue;
    }
    if (options && (word == "--home" || word == "--config")) {
      if (i + 1 >= all.size()) {
        line.error = "Die Option " + word + " braucht einen Wert.";
        return line;
      }
      (word == "--home" ? line.home : line.config) = AbsolutePath(all[++i]);
      continue;
    }
    if (options && IsHelp(word)) {
      line.help = true;
      continue;
    }
    if (options && word == "--version" && !versionIsTheCommands) {
      line.version = true;
      continue;
    }
    line.words.push_back(word);
  }
  return line;
}

int Main(int argc, char** argv) {
  TakeSecretsFromEnvironment();
  const tCommandLine line = Split(std::vector<std::string>(argv + 1, argv + argc));
  if (!line.error.empty()) {
    std::fprintf(stderr, "%s\n\n", line.error.c_str());
    PrintOverview(stderr);
    return kExitUsage;
  }
  if (line.version) {
    PrintVersion(stdout);
    return kExitOk;
  }
  tCommandLine given = line;
  if (!given.words.empty() && given.words[0] == "--") given.words.erase(given.words.begin());
  if (given.words.empty()) {
    PrintOverview(line.help ? stdout : stderr);
    return line.help ? kExitOk : kExitUsage;
  }
  const std::string& name = given.words[0];
  const tCommand* command = FindCommand(name);
  if (!command) {
    if (name.rfind("-", 0) == 0)
      std::fprintf(stderr, "Unbekannte Option: %s\n", name.c_str());
    else
      std::fprintf(stderr, "Unbekannter Befehl: %s\n", TerminalText(name).c_str());
    if (const tCommand* near = NearestCommand(name))
      std::fprintf(stderr, "Meinten Sie: quillbank-cli %s ?\n", near->name);
    std::fprintf(stderr, "Eine Übersicht aller Befehle zeigt: quillbank-cli hilfe\n");
    return kExitUsage;
  }
  if (line.help) {
    PrintCommandHelp(*command, stdout);
    return kExitOk;
  }
  if (line.config) setenv("QUILLBANK_CONFIG", line.config->c_str(), 1);
  // A command that only reads creates nothing, not even the data folder.
  if (command->readOnly)
    SetProgramDir(line.home ? *line.home : DataDirectoryFromEnvironment(), false);
  else if (line.home)
    SetProgramDir(*line.home);
  std::vector<std::string> args(given.words.begin() + 1, given.words.end());
  InstallInterruptHandler();
  tCliHost host(stderr);
  tCommandContext context{std::move(args), host, stdout, stderr};
  return command->run(context);
}

}  // namespace
}  // namespace qb::cli

int main(int argc, char** argv) {
  try {
    return qb::cli::Main(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Fehler: %s\n", e.what());
    return qb::cli::kExitFailure;
  }
}
