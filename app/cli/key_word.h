#pragma once
// The key word of the command-line program. It never comes from the command line: it is
// read from $QUILLBANK_SCHLUESSELWORT, from a file (--schluesselwort-datei), or asked on
// the terminal without echo.

#include <optional>
#include <string>
#include <vector>

namespace qb::cli {

// Reads $QUILLBANK_PASSWORT and $QUILLBANK_SCHLUESSELWORT once, at the start of the
// program, and takes them out of the environment (their bytes overwritten), so that no
// process the program starts inherits them and they do not stay readable in the
// process's environment.
void TakeSecretsFromEnvironment();
// The password the environment gave; nothing when it was unset or empty.
std::optional<std::string> PasswordFromEnvironment();

// Takes "--schluesselwort-datei FILE" out of `args` when present and returns the key word.
// Nothing (after a German message on `err`) when there is none to be had. With `confirm`
// a key word asked on the terminal is asked twice (a new key word: a typo would make every
// backup unrecoverable), and two different answers give nothing.
std::optional<std::string> ObtainKeyWord(std::vector<std::string>& args, std::FILE* err,
                                         bool confirm = false);

}  // namespace qb::cli
