/*
 * Copies the process environment entry by entry, leaving out each entry whose name is exactly one
 * of kSecretVariables.
 */
#include "platform/secret_environment.h"

#include <unistd.h>

namespace qb {

bool IsSecretEntry(std::string_view entry) {
  // The "=" right after the name keeps a longer name that only begins with a secret one, such as
  // "QUILLBANK_PASSWORTX=1".
  for (const std::string_view name : kSecretVariables)
    if (entry.size() > name.size() && entry.substr(0, name.size()) == name &&
        entry[name.size()] == '=')
      return true;
  return false;
}

std::vector<std::string> EnvironmentWithoutSecrets() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry && *entry; ++entry)
    if (!IsSecretEntry(*entry)) entries.emplace_back(*entry);
  return entries;
}

}  // namespace qb
