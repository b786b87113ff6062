/*
 * Decrypts and shows an index file: it derives the key check from the key word, reads the named
 * file or the data folder's index, and prints the version tree and the rule sets as indented text
 * or as JSON. JsonDir and PrintDir both recurse through subdirectories, but JSON lists a folder's
 * files before its subfolders, while the text form prints subfolders first. The exit code is 0, 2
 * for a usage error, or 10 plus the read result.
 */
#include <cstdio>
#include <memory>

#include "app/cli/cli_host.h"
#include "app/cli/command.h"
#include "app/cli/json_writer.h"
#include "app/cli/key_word.h"
#include "app/cli/output.h"
#include "engine/index_file.h"
#include "engine/key_chain.h"
#include "engine/worker.h"
#include "model/regel_menge.h"
#include "model/schedule.h"
#include "model/version_tree.h"
#include "platform/date_time.h"
#include "shell/core/paths.h"

namespace qb::cli {
namespace {

// Each directory becomes an object with its name, its files with every version, and then its
// subdirectories nested the same way; null subdirectory entries are skipped.
void JsonDir(tJsonWriter& json, const tVerDir& dir) {
  json.BeginObject();
  json.Key("name");
  json.String(dir.GetName());
  json.Key("files");
  json.BeginArray();
  for (int i = 0; i < dir.FileCount(); ++i) {
    const tVerFile& file = *dir.File(i);
    json.BeginObject();
    json.Key("name");
    json.String(file.Name());
    json.Key("versions");
    json.BeginArray();
    for (int v = 0; v < file.Count(); ++v) {
      const tVerVersion& version = *file.Version(v);
      json.BeginObject();
      json.Key("size");
      json.Integer(version.Size);
      json.Key("stored_size");
      json.Integer(version.StoredSize);
      json.Key("file_time");
      json.Double(version.FileTime);
      json.Key("backup_time");
      json.Double(version.BackupTime);
      json.Key("number");
      json.Integer(version.Number);
      json.Key("hash");
      json.String(version.Hash);
      json.Key("missing");
      json.Boolean(version.Missing);
      json.Key("kind");
      json.Integer(version.Kind);
      json.EndObject();
    }
    json.EndArray();
    json.EndObject();
  }
  json.EndArray();
  json.Key("dirs");
  json.BeginArray();
  for (int i = 0; i < dir.Count(); ++i)
    if (const tVerDir* sub = dir.SubDir(i)) JsonDir(json, *sub);
  json.EndArray();
  json.EndObject();
}

// The figures come first, then the tree under "root", then the rule sets.
std::string Json(const tVerRoot& versions, const tRegelRoot& rules, const tIndexFigures& f) {
  tJsonWriter json;
  json.BeginObject();
  json.Key("last_number");
  json.Integer(versions.LastNumber);
  json.Key("quota_free_kb");
  json.Integer(f.quotaFreeKb);
  json.Key("files_free");
  json.Integer(f.filesFree);
  json.Key("quota_total_kb");
  json.Integer(f.quotaTotalKb);
  json.Key("files_total");
  json.Integer(f.filesTotal);
  json.Key("root");
  JsonDir(json, versions);
  json.Key("rule_sets");
  json.BeginArray();
  // Rule kinds are listed from 1 up; kind 0 is not included.
  for (int kind = 1; kind < kKindCount; ++kind) {
    const tRegelMenge& set = rules.Menge(kind);
    json.BeginObject();
    json.Key("name");
    json.String(set.GetName());
    json.Key("kind");
    json.Integer(set.Kind());
    json.Key("rules");
    json.BeginArray();
    for (int r = 0; r < set.Count(); ++r) {
      const tRegel& rule = *set.Rule(r);
      json.BeginObject();
      json.Key("name");
      json.String(rule.GetName());
      // JsonPrims adds the rule's remaining fields to the same object, after its name.
      JsonPrims(json, rule);
      json.EndObject();
    }
    json.EndArray();
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
  return json.Text();
}

void PrintDir(std::FILE* out, const tVerDir& dir, int depth) {
  // Two spaces per level; the listing starts at depth 1.
  const std::string indent(static_cast<size_t>(depth) * 2, ' ');
  for (int i = 0; i < dir.Count(); ++i) {
    const tVerDir* sub = dir.SubDir(i);
    if (!sub) continue;
    std::fprintf(out, "%s%s/\n", indent.c_str(),
                 sub->GetName() == "/" ? "" : TerminalText(sub->GetName()).c_str());
    PrintDir(out, *sub, depth + 1);
  }
  for (int i = 0; i < dir.FileCount(); ++i) {
    const tVerFile& file = *dir.File(i);
    std::fprintf(out, "%s%s\n", indent.c_str(), TerminalText(file.Name()).c_str());
    for (int v = 0; v < file.Count(); ++v) {
      const tVerVersion& version = *file.Version(v);
      // Each version sits two spaces under its file; for example, number 42 is printed as
      // kt42.swf.
      std::fprintf(out, "%s  kt%d.swf  %s  %d Bytes  gesichert %s  %s%s\n", indent.c_str(),
                   version.Number, FormatDateTime(version.FileTime).c_str(), version.Size,
                   FormatDateTime(version.BackupTime).c_str(), KindName(version.Kind).c_str(),
                   version.Missing ? "  (fehlt auf dem Server)" : "");
    }
  }
}

void PrintText(std::FILE* out, const tVerRoot& versions, const tRegelRoot& rules,
               const tIndexFigures& f) {
  std::fprintf(out, "Letzte Objektnummer: %d\n", versions.LastNumber);
  std::fprintf(out, "Speicherplatz frei: %d KB von %d KB\n", f.quotaFreeKb, f.quotaTotalKb);
  std::fprintf(out, "Dateien frei: %d von %d\n\nGesicherte Dateien:\n", f.filesFree, f.filesTotal);
  PrintDir(out, versions, 1);
  std::fprintf(out, "\nRegeln:\n");
  for (int kind = 1; kind < kKindCount; ++kind) {
    const tRegelMenge& set = rules.Menge(kind);
    for (int r = 0; r < set.Count(); ++r)
      std::fprintf(out, "  %s  %s  %s\n", set.GetName().c_str(),
                   TerminalText(set.Rule(r)->GetName()).c_str(),
                   TerminalText(set.Rule(r)->GetAsText()).c_str());
  }
}

}  // namespace

int RunIndexAnzeigen(tCommandContext& context) {
  std::optional<std::string> keyWord = ObtainKeyWord(context.args, context.err);
  bool json = false;
  std::vector<std::string> rest;
  // --json may stand anywhere; every other word is collected, and at most one (the index path) is
  // allowed.
  for (const std::string& arg : context.args) {
    if (arg == "--json")
      json = true;
    else
      rest.push_back(arg);
  }
  if (rest.size() > 1) {
    std::fprintf(context.err, "Aufruf: quillbank-cli index-anzeigen [INDEXDATEI] [--json]\n");
    return kExitUsage;
  }
  // A missing key word is reported only after the usage check.
  if (!keyWord) return kExitFailure;
  tErasingString keyCheck(KeyCheckFromKeyWord(*keyWord));
  // Only the key check is kept; the key word itself is erased right away.
  EraseKey(*keyWord);
  // Without a path, the data folder's index file is read.
  const std::string path = rest.empty() ? AppFile(kIndexFileName) : rest[0];

  tVerRoot versions;
  tRegelRoot rules;
  tIndexFigures figures;
  const std::int32_t result = ReadIndexFile(path, keyCheck.Get(), versions, rules, figures);
  // A failed result both picks the reason and sets the exit code: for example, 4 gives "ist
  // beschädigt" and exit 14.
  if (result != kIndexLoaded) {
    static const char* const kReasons[] = {
        "", "kann nicht geöffnet werden", "ist keine Indexdatei oder das Schlüsselwort ist falsch",
        "stammt von einer neueren Programmversion", "ist beschädigt"};
    std::fprintf(context.err, "Die Indexdatei \"%s\" %s.\n", path.c_str(), kReasons[result]);
    return 10 + result;
  }
  if (json)
    std::fprintf(context.out, "%s\n", Json(versions, rules, figures).c_str());
  else
    PrintText(context.out, versions, rules, figures);
  return kExitOk;
}

}  // namespace qb::cli
