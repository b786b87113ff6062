#pragma once
// The secrets a front end may take from the environment (the account password and the key
// word) never reach a process the program starts: the CLI takes them out of its own
// environment as soon as it has read them, and every process the program starts gets an
// environment without them.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace qb {

inline constexpr std::array<std::string_view, 2> kSecretVariables = {"QUILLBANK_PASSWORT",
                                                                     "QUILLBANK_SCHLUESSELWORT"};

// Whether an environment entry ("NAME=value") sets one of kSecretVariables.
bool IsSecretEntry(std::string_view entry);

// The process's environment without the entries of kSecretVariables, "NAME=value" each.
std::vector<std::string> EnvironmentWithoutSecrets();

}  // namespace qb
