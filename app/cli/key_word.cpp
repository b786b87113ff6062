#include "app/cli/key_word.h"

#include "app/cli/options.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace qb::cli {
namespace {

std::string WithoutLineEnd(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  return text;
}

}  // namespace

std::optional<std::string> ObtainKeyWord(std::vector<std::string>& args, std::FILE* err) {
  for (size_t i = 0; i < args.size(); ++i) {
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
    const size_t end = content.find('\n');
    return WithoutLineEnd(content.substr(0, end));
  }
  if (const char* env = std::getenv("QUILLBANK_SCHLUESSELWORT"); env && *env) return env;
  if (auto asked = AskSecret("Schlüsselwort: ", err)) return asked;
  std::fprintf(err,
               "Kein Schlüsselwort: bitte QUILLBANK_SCHLUESSELWORT setzen oder "
               "--schluesselwort-datei DATEI angeben.\n");
  return std::nullopt;
}

}  // namespace qb::cli
