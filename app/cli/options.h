#pragma once
// The options of a command: "--name value" options, "--flag" flags and the words between.

#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qb::cli {

class tOptions {
 public:
  // Sorts `args` into options (names in `valued`), flags (names in `flags`) and words, in
  // any order; after "--" every argument is a word.
  // False (after a German message on `err`) for an unknown option or a missing value.
  bool Parse(const std::vector<std::string>& args, const std::set<std::string>& valued,
             const std::set<std::string>& flags, std::FILE* err);

  // The value of an option (the last one when it was given more than once).
  std::optional<std::string> Value(const std::string& name) const;
  // Every value of an option, in the order given.
  std::vector<std::string> Values(const std::string& name) const;
  bool Flag(const std::string& name) const { return flags_.contains(name); }
  const std::vector<std::string>& Words() const { return words_; }

 private:
  std::map<std::string, std::vector<std::string>> values_;
  std::set<std::string> flags_;
  std::vector<std::string> words_;
};

// Asks for a secret on the terminal without echo; nothing without a terminal.
std::optional<std::string> AskSecret(const std::string& prompt, std::FILE* err);
// Asks a yes/no question on the terminal ("[j]a / [n]ein"); false without a terminal.
bool AskYes(const std::string& question, std::FILE* err);

}  // namespace qb::cli
