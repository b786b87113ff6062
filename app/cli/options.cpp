/*
 * Splits a command's arguments into valued options, flags and plain words, and asks for secrets or
 * yes/no answers on the terminal. Parse fills values_, flags_ and words_ in one pass; Value,
 * Values, Flag and Words read them afterwards. AskSecret and AskYes give nothing or false when
 * stdin is not a terminal, so a script never blocks on a prompt.
 */
#include "app/cli/options.h"

#include <string.h>
#include <termios.h>
#include <unistd.h>

namespace qb::cli {

bool tOptions::Parse(const std::vector<std::string>& args, const std::set<std::string>& valued,
                     const std::set<std::string>& flags, std::FILE* err) {
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!optionsEnded && arg == "--") {  // what follows is no option
      optionsEnded = true;
      continue;
    }
    // Only words longer than two characters that begin with "--" are options. "-x" and a lone "-"
    // stay words, and after "--" even "--x" is a word.
    if (!optionsEnded && arg.size() > 2 && arg.rfind("--", 0) == 0) {
      // A name in both sets is taken as valued, since valued is checked first.
      if (valued.contains(arg)) {
        if (i + 1 >= args.size()) {
          std::fprintf(err, "Die Option %s braucht einen Wert.\n", arg.c_str());
          return false;
        }
        // The next argument is taken as it stands, even if it begins with "--". Repeats append:
        // "--a 1 --a 2" gives Values {1, 2} and Value 2.
        values_[arg].push_back(args[++i]);
        continue;
      }
      if (flags.contains(arg)) {
        flags_.insert(arg);
        continue;
      }
      std::fprintf(err, "Unbekannte Option: %s\n", arg.c_str());
      return false;
    }
    words_.push_back(arg);
  }
  return true;
}

std::optional<std::string> tOptions::Value(const std::string& name) const {
  const auto it = values_.find(name);
  if (it == values_.end()) return std::nullopt;
  // Entries are created only by a push, so back() always has an element.
  return it->second.back();
}

std::vector<std::string> tOptions::Values(const std::string& name) const {
  const auto it = values_.find(name);
  return it == values_.end() ? std::vector<std::string>() : it->second;
}

std::optional<std::string> AskSecret(const std::string& prompt, std::FILE* err) {
  if (isatty(STDIN_FILENO) != 1) return std::nullopt;
  // Echo goes off before the prompt shows: what is typed after it never appears. Input
  // typed before the prompt is dropped, as it was echoed.
  termios old{};
  // When the terminal settings cannot be read, the prompt still runs, with echo on.
  const bool echoOff = tcgetattr(STDIN_FILENO, &old) == 0;
  if (echoOff) {
    termios quiet = old;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::fputs(prompt.c_str(), err);
  std::fflush(err);
  // fgets reads at most 511 characters. The rest of a longer line stays in stdin.
  char buffer[512];
  const bool read = std::fgets(buffer, sizeof buffer, stdin) != nullptr;
  // Echo is restored before anything else, whether or not the read worked.
  if (echoOff) tcsetattr(STDIN_FILENO, TCSANOW, &old);
  // The user's Enter was not echoed, so the newline is written here.
  std::fputs("\n", err);
  std::string line(read ? buffer : "");
  // Only the stack buffer is wiped; the returned string still holds the secret.
  explicit_bzero(buffer, sizeof buffer);
  if (!read) return std::nullopt;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
    line.pop_back();
  return line;
}

bool AskYes(const std::string& question, std::FILE* err) {
  if (isatty(STDIN_FILENO) != 1) return false;
  // An unrecognised answer asks again. An empty line means no, and so does end of input.
  for (;;) {
    std::fprintf(err, "%s [j]a / [n]ein: ", question.c_str());
    std::fflush(err);
    char buffer[64];
    if (!std::fgets(buffer, sizeof buffer, stdin)) return false;
    std::string answer(buffer);
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r'))
      answer.pop_back();
    if (answer == "j" || answer == "ja" || answer == "J" || answer == "Ja") return true;
    if (answer.empty() || answer == "n" || answer == "nein" || answer == "N" || answer == "Nein")
      return false;
  }
}

}  // namespace qb::cli
