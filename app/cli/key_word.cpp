/*
 * Gets the key word and the password without taking them from the command line.
 * TakeSecretsFromEnvironment must run first: it copies each variable named in kSecretVariables
 * into a function-local static tErasingString, then wipes and removes the environment entry.
 * PasswordFromEnvironment and ObtainKeyWord read only those statics afterwards. ObtainKeyWord
 * tries a --schluesselwort-datei file first, then the saved environment value, then a prompt on
 * the terminal, which can be asked twice.
 */
#include "app/cli/key_word.h"

#include "app/cli/options.h"
#include "engine/key_chain.h"
#include "platform/secret_environment.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>

namespace qb::cli {
namespace {

// The secrets of the environment, kept from the start of the program to its end.
tErasingString& EnvironmentSecret(std::string_view name) {
  // The statics live until the program ends. Any name other than QUILLBANK_PASSWORT maps to the
  // key-word slot.
  static tErasingString password;
  static tErasingString keyWord;
  return name == "QUILLBANK_PASSWORT" ? password : keyWord;
}

std::string WithoutLineEnd(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  return text;
}

}  // namespace

void TakeSecretsFromEnvironment() {
  for (const std::string_view name : kSecretVariables) {
    const std::string variable(name);
    // The bytes are overwritten in place before unsetenv. An unset variable leaves its slot empty.
    char* value = std::getenv(variable.c_str());
    if (!value) continue;
    EnvironmentSecret(name).Get() = value;
    std::memset(value, 0, std::strlen(value));
    unsetenv(variable.c_str());
  }
}

std::optional<std::string> PasswordFromEnvironment() {
  const std::string& password = EnvironmentSecret("QUILLBANK_PASSWORT").Get();
  if (password.empty()) return std::nullopt;
  return password;
}

std::optional<std::string> ObtainKeyWord(std::vector<std::string>& args, std::FILE* err,
                                         bool confirm) {
  for (size_t i = 0; i < args.size(); ++i) {
    // Only the first occurrence is handled. Both words are erased before the file is opened, so
    // the command's own parser never sees them, even when reading fails.
    if (args[i] != "--schluesselwort-datei") continue;
    if (i + 1 >= args.size()) {
      std::fprintf(err, "--schluesselwort-datei braucht den Namen einer Datei.\n");
      return std::nullopt;
    }
    const std::string file = args[i + 1];
    args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::fprintf(err, "Die Schlüsselwort-Datei \"%s\" kann nicht gelesen werden.\n",
                   file.c_str());
      return std::nullopt;
    }
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only the first line counts. For "abc\r\nrest", find gives 4, substr yields "abc\r" and
    // WithoutLineEnd leaves "abc". Without a newline, npos keeps the whole content.
    const size_t end = content.find('\n');
    return WithoutLineEnd(content.substr(0, end));
  }
  // An empty environment value counts as unset and falls through to the prompt.
  if (const std::string& env = EnvironmentSecret("QUILLBANK_SCHLUESSELWORT").Get(); !env.empty())
    return env;
  if (auto asked = AskSecret("Schlüsselwort: ", err)) {
    if (!confirm) return asked;
    tErasingString first(std::move(*asked));
    std::optional<std::string> again = AskSecret("Schlüsselwort wiederholen: ", err);
    // A missing second answer fails through `again`, even when the first answer was empty.
    tErasingString second(again ? std::move(*again) : std::string());
    if (again && second.Get() == first.Get()) return first.Get();
    std::fprintf(err,
                 "Die beiden Eingaben des Schlüsselworts stimmen nicht überein. Es wurde nichts "
                 "eingerichtet.\n");
    return std::nullopt;
  }
  // Reached when stdin is no terminal or the first read fails.
  std::fprintf(err,
               "Kein Schlüsselwort: bitte QUILLBANK_SCHLUESSELWORT setzen oder "
               "--schluesselwort-datei DATEI angeben.\n");
  return std::nullopt;
}

}  // namespace qb::cli
