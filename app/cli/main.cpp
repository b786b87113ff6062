// quillbank-cli: the program without windows, for servers, scripts and recovery.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "app/cli/cli_host.h"
#include "app/cli/command.h"
#include "app/cli/key_word.h"
#include "shell/core/paths.h"

namespace qb::cli {
namespace {

bool IsHelp(const std::string& word) {
  return word == "--hilfe" || word == "--help";
}

void PrintOverview(std::FILE* out) {
  std::fprintf(out,
               "Aufruf: quillbank-cli [--home ORDNER] [--config DATEI] BEFEHL [ARGUMENTE]\n\n"
               "Befehle:\n");
  for (const tCommand& command : Commands())
    std::fprintf(out, "  %-14s %s\n", command.name, command.usage);
  std::fprintf(out,
               "\nquillbank-cli BEFEHL --hilfe zeigt die Hilfe eines Befehls.\n"
               "  --home ORDNER   Datenordner (sonst $QUILLBANK_HOME oder "
               "~/.local/share/quillbank)\n"
               "  --config DATEI  Einstellungsdatei (sonst $QUILLBANK_CONFIG)\n");
}

void PrintCommandHelp(const tCommand& command, std::FILE* out) {
  std::fprintf(out, "Aufruf: quillbank-cli %s %s\n\n%s\n", command.name, command.usage,
               command.help);
  std::fprintf(out, "\n%s\n",
               command.exits
                   ? command.exits
                   : "Rückgabe: 0 bei Erfolg, 1 bei einem Fehler, 2 bei falschem Aufruf.");
}

int Main(int argc, char** argv) {
  TakeSecretsFromEnvironment();
  std::vector<std::string> words(argv + 1, argv + argc);
  size_t i = 0;
  // Options before the command.
  while (i < words.size() && words[i].rfind("--", 0) == 0) {
    const std::string& option = words[i];
    if (IsHelp(option)) {
      PrintOverview(stdout);
      return kExitOk;
    }
    if ((option == "--home" || option == "--config") && i + 1 < words.size()) {
      if (option == "--home")
        SetProgramDir(words[i + 1]);
      else
        setenv("QUILLBANK_CONFIG", words[i + 1].c_str(), 1);
      i += 2;
      continue;
    }
    std::fprintf(stderr, "Unbekannte oder unvollständige Option: %s\n\n", option.c_str());
    PrintOverview(stderr);
    return kExitUsage;
  }
  if (i == words.size()) {
    PrintOverview(stderr);
    return kExitUsage;
  }
  const std::string name = words[i++];
  const tCommand* command = nullptr;
  for (const tCommand& candidate : Commands())
    if (name == candidate.name) command = &candidate;
  if (!command) {
    std::fprintf(stderr, "Unbekannter Befehl: %s\n\n", name.c_str());
    PrintOverview(stderr);
    return kExitUsage;
  }
  std::vector<std::string> args(words.begin() + static_cast<long>(i), words.end());
  for (const std::string& arg : args) {
    if (IsHelp(arg)) {
      PrintCommandHelp(*command, stdout);
      return kExitOk;
    }
  }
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
