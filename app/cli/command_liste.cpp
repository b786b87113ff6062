/*
 * Implements two read-only commands: "liste" shows the subfolders and files of one stored folder,
 * and "versionen" shows every stored version of one file. Each command prints either tab-separated
 * lines under a header or a single JSON object. Both parse their options first, open the session
 * only to read, and resolve the user's path in the version tree. A path that is not in the backup
 * is reported on the error stream with a failure exit. JsonVersion writes the fields of one
 * version and is shared by FolderJson and the versions listing.
 */
#include <cstdio>

#include "app/cli/cli_host.h"
#include "app/cli/command.h"
#include "app/cli/json_writer.h"
#include "app/cli/options.h"
#include "app/cli/output.h"
#include "app/cli/session.h"
#include "app/cli/tree_lookup.h"
#include "engine/model_roots.h"
#include "engine/worker.h"
#include "model/schedule.h"
#include "model/version_display.h"
#include "model/version_tree.h"

namespace qb::cli {
namespace {

// Both sizes are passed through std::uint32_t before being written, so they appear as unsigned
// 32-bit numbers whatever their stored type.
void JsonVersion(tJsonWriter& json, const tVerVersion& version) {
  json.BeginObject();
  json.Key("number");
  json.Integer(version.Number);
  json.Key("size");
  json.Integer(static_cast<std::uint32_t>(version.Size));
  json.Key("stored_size");
  json.Integer(static_cast<std::uint32_t>(version.StoredSize));
  json.Key("file_time");
  JsonTime(json, version.FileTime);
  json.Key("backup_time");
  JsonTime(json, version.BackupTime);
  json.Key("kind");
  json.Integer(version.Kind);
  json.Key("kind_name");
  json.String(KindName(version.Kind));
  json.Key("hash");
  json.String(version.Hash);
  json.Key("missing");
  json.Boolean(version.Missing);
  json.EndObject();
}

// The result is the complete JSON text for one folder: the name of each subfolder, and for each
// file its version count and its latest version (or null).
std::string FolderJson(const std::string& path, const tVerDir& dir) {
  tJsonWriter json;
  json.BeginObject();
  json.Key("folder");
  json.String(path);
  json.Key("dirs");
  json.BeginArray();
  for (int i = 0; i < dir.Count(); ++i)
    if (const tVerDir* sub = dir.SubDir(i)) {
      json.BeginObject();
      json.Key("name");
      json.String(sub->GetName());
      json.EndObject();
    }
  json.EndArray();
  json.Key("files");
  json.BeginArray();
  for (int i = 0; i < dir.FileCount(); ++i) {
    const tVerFile& file = *dir.File(i);
    json.BeginObject();
    json.Key("name");
    json.String(file.Name());
    json.Key("versions");
    json.Integer(file.Count());
    json.Key("latest");
    // When LatestVersion(0) finds nothing, "latest" is written as JSON null instead of an object.
    if (const tVerVersion* latest = file.LatestVersion(0))
      JsonVersion(json, *latest);
    else
      json.Null();
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
  return json.Text();
}

}  // namespace

int RunListe(tCommandContext& context) {
  tOptions options;
  // Only the --json flag is known here; a second positional word is a usage error, and no word at
  // all means the root of the backup.
  if (!options.Parse(context.args, {}, {"--json"}, context.err) || options.Words().size() > 1) {
    std::fprintf(context.err, "Aufruf: quillbank-cli liste [ORDNER] [--json]\n");
    return kExitUsage;
  }
  tCliSession session(context);
  if (!session.OpenToRead()) return kExitFailure;
  const std::string path = options.Words().empty() ? "" : UserPath(options.Words()[0]);
  // An empty path lists the root of the version tree itself; otherwise FindStoredFolder returns
  // null for a folder that is not stored.
  tVerDir* dir = path.empty() ? session.Roots().versions.get()
                              : FindStoredFolder(*session.Roots().versions, path);
  if (!dir) {
    std::fprintf(context.err, "Der Ordner \"%s\" ist nicht gesichert.\n",
                 TerminalText(path).c_str());
    return kExitFailure;
  }
  if (options.Flag("--json")) {
    // In JSON, "folder" is the path after UserPath, so it is the empty string for the root.
    std::fprintf(context.out, "%s\n", FolderJson(path, *dir).c_str());
    return kExitOk;
  }
  HeaderLine(context.out, "Name\tGröße\tDateizeit\tSicherungszeit");
  for (const tFolderRow& row : FolderContentsRows(*dir)) {
    // Folder rows get a trailing "/" unless the name already is "/", so the root never prints as
    // "//".
    if (row.dir)
      std::fprintf(context.out, "%s%s\n", TerminalText(row.name).c_str(),
                   row.name == "/" ? "" : "/");
    else
      std::fprintf(context.out, "%s\t%s\t%s\t%s\n", TerminalText(row.name).c_str(),
                   row.size.c_str(), row.fileTime.c_str(), row.backupTime.c_str());
  }
  return kExitOk;
}

int RunVersionen(tCommandContext& context) {
  tOptions options;
  // Exactly one word, the file; no word or two words both give the usage line.
  if (!options.Parse(context.args, {}, {"--json"}, context.err) || options.Words().size() != 1) {
    std::fprintf(context.err, "Aufruf: quillbank-cli versionen DATEI [--json]\n");
    return kExitUsage;
  }
  tCliSession session(context);
  if (!session.OpenToRead()) return kExitFailure;
  const std::string path = UserPath(options.Words()[0]);
  tVerFile* file = FindStoredFile(*session.Roots().versions, path);
  if (!file) {
    std::fprintf(context.err, "Die Datei \"%s\" ist nicht gesichert.\n",
                 TerminalText(path).c_str());
    return kExitFailure;
  }
  if (options.Flag("--json")) {
    tJsonWriter json;
    json.BeginObject();
    json.Key("path");
    json.String(path);
    json.Key("versions");
    json.BeginArray();
    // All versions are written in the file's own index order, not sorted.
    for (int i = 0; i < file->Count(); ++i)
      JsonVersion(json, *file->Version(i));
    json.EndArray();
    json.EndObject();
    std::fprintf(context.out, "%s\n", json.Text().c_str());
    return kExitOk;
  }
  HeaderLine(context.out, "Nummer\tDateizeit\tSicherungszeit\tGröße\tArt\tZustand");
  // The text columns come preformatted from VersionRows; only the number is read from the version
  // itself.
  for (const tVersionRow& row : VersionRows(*file))
    std::fprintf(context.out, "%d\t%s\t%s\t%s\t%s\t%s\n", row.version->Number, row.fileTime.c_str(),
                 row.backupTime.c_str(), row.size.c_str(), row.kindName.c_str(), row.state.c_str());
  return kExitOk;
}

}  // namespace qb::cli
