#include "app/cli/output.h"

#include <unistd.h>

#include <cstdio>
#include <vector>

#include "app/cli/json_writer.h"
#include "model/regel.h"
#include "platform/file_system.h"
#include "shell/core/paths.h"

namespace qb::cli {

void JsonPrims(tJsonWriter& json, const tRegel& rule) {
  json.Key("prims");
  json.BeginArray();
  for (int p = 0; p < rule.Count(); ++p) {
    const tPrimRegel& prim = *rule.Prim(p);
    json.BeginObject();
    json.Key("path");
    json.String(prim.Path());
    json.Key("recursive");
    json.Boolean(prim.Recursive());
    json.Key("masks");
    json.BeginArray();
    for (const std::string& mask : prim.Masks().Masks())
      json.String(mask);
    json.EndArray();
    json.EndObject();
  }
  json.EndArray();
}

std::string IsoDateTime(tDateTime value) {
  if (!(value > 0)) return "";
  const tDateParts p = DecodeDateTime(value);
  const std::optional<tUnixTime> unix = UnixFromDateTime(value);
  long offset = unix ? unix->utcOffset : 0;  // seconds east of UTC at that time
  const char sign = offset < 0 ? '-' : '+';
  if (offset < 0) offset = -offset;
  char text[128];  // room for any int the format could be given
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", p.year, p.month,
                p.day, p.hour, p.minute, p.second, sign, offset / 3600, offset % 3600 / 60);
  return text;
}

void JsonTime(tJsonWriter& json, tDateTime value) {
  json.StringOrNull(IsoDateTime(value));
}

bool IsTerminal(std::FILE* stream) {
  return stream && isatty(fileno(stream)) == 1;
}

void HeaderLine(std::FILE* out, std::string_view columns) {
  if (IsTerminal(out))
    std::fprintf(out, "%.*s\n", static_cast<int>(columns.size()), columns.data());
}

std::string UserPath(std::string_view path) {
  // Lexically, as a shell user means it: ".." goes up one part of the path as written.
  const std::string absolute = AbsolutePath(path);
  std::vector<std::string_view> parts;
  std::string_view rest = absolute;
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string result;
  for (const std::string_view part : parts)
    result += "/" + std::string(part);
  return result.empty() ? "/" : result;
}

std::string AbsoluteRulePart(const std::string& part) {
  if (part.empty() || part.front() == '/') return part;
  // A relative part names a folder below the working folder; the masks at its end stay as
  // they are ("daten/*/*.txt" is the working folder's "daten" with its sub-folders).
  const std::string absolute = AbsolutePath(part);
  return part.back() == '/' ? absolute + "/" : absolute;
}

std::string AbsoluteRuleText(const std::string& text) {
  std::string result;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(" - ", start);
    result += AbsoluteRulePart(text.substr(start, at == std::string::npos ? at : at - start));
    if (at == std::string::npos) return result;
    result += " - ";
    start = at + 3;
  }
}

}  // namespace qb::cli
