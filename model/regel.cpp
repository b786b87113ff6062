/*
 * Builds, tests, walks and stores rules made of primitive rules, child 0 including and later
 * children excluding. Rule texts come in through SetAsText or SetParts; both normalize each part
 * with PartText, and GetAsText joins the children's names back with " - ". ForEachFile hands the
 * disk walk to tWalk, which lists a folder, splits it into runs ending at each sub-folder it
 * enters, shows a run's selected files to the hook, calls the callback per file while polling the
 * host, then descends. Streams hold the name, the child count and each child.
 */
#include "model/regel.h"

#include "model/record_stream.h"
#include "platform/file_system.h"
#include "platform/text.h"
#include "shell/core/assertion.h"
#include "shell/core/host.h"
#include "shell/core/paths.h"
#include "shell/core/texts.h"

namespace qb {
namespace {

constexpr int kTextSearchingFiles = 13;  // rules unit: "Suche nach Dateien"

// Position of the next separating "-" at or after `from` (one with a blank on both
// sides), or npos.
size_t NextSeparator(std::string_view text, size_t from) {
  // In "a-b - c" the "-" at 1 is skipped because 'a' precedes it; the one at 4 is returned.
  for (size_t i = text.find('-', from); i != std::string_view::npos; i = text.find('-', i + 1)) {
    // A "-" at the very start or end of the text is never a separator.
    if (i > 0 && i + 1 < text.size() && text[i - 1] == ' ' && text[i + 1] == ' ') return i;
  }
  return std::string_view::npos;
}

// The text of one part as it is stored: an absolute path that names an existing folder
// (and no masks) stands for the files of that folder.
std::string PartText(std::string_view part) {
  std::string text(Trim(part));
  // Relative paths, paths ending in "/" (so "/" itself) and paths of files are kept as given.
  if (!text.empty() && text.front() == '/' && text.back() != '/' && IsExistingDirectory(text))
    text += "/*.*";
  return text;
}

class tWalk {
 public:
  tWalk(tRegel& rule, const tFileCallback& callback, tHost* host, const tFolderHook* hook)
      : rule_(rule),
        callback_(callback),
        host_(host),
        hook_(hook),
        recursive_(rule.Prim(0)->Recursive()),
        progressText_(host ? LoadUnitText(kUnitRules, kTextSearchingFiles) : std::string()) {}

  int Folder(const std::string& folder) {
    // Callbacks follow the order in which ListFolder returns the entries.
    const std::vector<tDirEntry> entries = ListFolder(folder);
    std::vector<std::string> selected;   // the selected files of the current run
    std::vector<std::size_t> positions;  // their entries
    for (std::size_t at = 0; at < entries.size();) {
      // A run: the entries up to and with the next sub-folder the walk enters.
      std::size_t end = at;
      selected.clear();
      positions.clear();
      // Without recursion nothing is entered, so the whole folder forms one run.
      for (; end < entries.size() && !Enters(entries[end]); ++end) {
        // Sub-folders that are not entered, and any other non-file entries, are skipped.
        if (entries[end].kind != tEntryKind::File) continue;
        std::string fullName = JoinPath(folder, entries[end].name);
        if (!rule_.Matches(fullName)) continue;
        selected.push_back(std::move(fullName));
        positions.push_back(end);
      }
      if (hook_ && !selected.empty()) (*hook_)(folder, selected);
      std::size_t next = 0;
      for (; at < end; ++at) {
        // The host is polled before every entry of the run, selected or not; a stop ends only this
        // folder and returns 0 to the parent.
        if (host_ && !host_->ProgressText(progressText_, folder)) return 0;
        // positions is ascending, so one index `next` walks it alongside `at`; for entries a.txt,
        // sub, b.txt the first run is a.txt, then sub is entered, then b.txt forms the second run.
        if (next < positions.size() && positions[next] == at)
          if (const int result = callback_(selected[next++], rule_); result != 0) return result;
      }
      // The run reached the end of the list without a sub-folder.
      if (at == entries.size()) break;
      if (host_ && !host_->ProgressText(progressText_, folder)) return 0;
      if (const int result = Folder(JoinPath(folder, entries[at].name)); result != 0) return result;
      // Steps over the sub-folder just walked.
      ++at;
    }
    return 0;
  }

 private:
  bool Enters(const tDirEntry& entry) const {
    return entry.kind == tEntryKind::Directory && recursive_;
  }

  tRegel& rule_;
  const tFileCallback& callback_;
  tHost* host_;
  const tFolderHook* hook_;
  bool recursive_;
  std::string progressText_;
};

}  // namespace

tRegel* tRegel::CreateForPath(tGenericNode& parent, std::string_view path) {
  tRegel* rule = NewChild<tRegel>(parent);
  const std::string folder = ExcludeBackslashes(std::string(path));
  const std::string text = IsExistingFile(folder) ? folder : JoinPath(folder, "*/*.*");
  const tPrimRegel* including = NewChild<tPrimRegel>(*rule, text);
  rule->SetName(including->Description());
  return rule;
}

bool tRegel::SetAsText(std::string_view text) {
  // A refused text builds no children.
  if (HasControlCharacters(text)) return false;
  std::string_view rest = text;
  while (!rest.empty()) {
    const size_t separator = NextSeparator(rest, 0);
    const std::string piece = PartText(rest.substr(0, separator));
    // The rest keeps the blank after the "-"; PartText trims it, so "A - B" gives "A" and "B".
    rest = separator == std::string_view::npos ? std::string_view() : rest.substr(separator + 1);
    // Empty parts, as in "A -  - B", add nothing; an empty text returns true with no children.
    if (!piece.empty()) NewChild<tPrimRegel>(*this, piece);
  }
  return true;
}

bool tRegel::SetParts(std::string_view including, std::span<const std::string> exclusions) {
  // Every part is checked before any child is built, so a refusal leaves the rule unchanged.
  if (HasControlCharacters(including)) return false;
  for (const std::string& exclusion : exclusions)
    if (HasControlCharacters(exclusion)) return false;
  const std::string first = PartText(including);
  // The including part is tested after trimming, so a blank-only text is refused.
  if (first.empty()) return false;
  NewChild<tPrimRegel>(*this, first);
  for (const std::string& exclusion : exclusions)
    if (const std::string part = PartText(exclusion); !part.empty())
      NewChild<tPrimRegel>(*this, part);
  return true;
}

std::string tRegel::GetAsText() const {
  Check(Count() > 0, "regeln");
  std::string text;
  for (int i = 0; i < Count(); ++i) {
    if (i > 0) text += " - ";
    text += Prim(i)->GetName();
  }
  return text;
}

tPrimRegel* tRegel::Prim(int index) const {
  // A null result, for an index outside the children or a child of another type, fails the
  // assertion.
  auto* prim = dynamic_cast<tPrimRegel*>(GetNode(index));
  Check(prim != nullptr, "regeln");
  return prim;
}

bool tRegel::Matches(std::string_view fileName) const {
  // A rule without children fails the assertion in Prim(0).
  if (!Prim(0)->Matches(fileName)) return false;
  for (int i = 1; i < Count(); ++i)
    if (Prim(i)->Matches(fileName)) return false;
  return true;
}

tCoverage tRegel::Coverage(std::string_view folder) const {
  tCoverage coverage = Prim(0)->Coverage(folder);
  // Exclusions can only lower the including part's coverage.
  if (coverage == covNone) return covNone;
  for (int i = 1; i < Count(); ++i) {
    const tCoverage exclusion = Prim(i)->Coverage(folder);
    if (exclusion == covFull) return covNone;
    // Including covFull with an exclusion covPartial gives covPartial; an exclusion with covFull
    // makes it covNone.
    if (exclusion == covPartial && coverage == covFull) coverage = covPartial;
  }
  return coverage;
}

int tRegel::ForEachFile(const tFileCallback& callback, tHost* host, const tFolderHook* hook) {
  tWalk walk(*this, callback, host, hook);
  const int result = walk.Folder(Prim(0)->Path());
  // A requested stop replaces whatever the walk returned with 1.
  if (host && host->AbortRequested()) return 1;
  return result;
}

void tRegel::SaveToStream(ACS_TACStream& stream) {
  Pack();
  stream.WriteString(GetName());
  stream.WriteInteger(Count());
  for (int i = 0; i < Count(); ++i)
    Prim(i)->SaveToStream(stream);
}

void tRegel::LoadFromStream(ACS_TACStream& stream) {
  SetName(stream.ReadString());
  // The old children go after the name is read, so a negative count below leaves the rule empty.
  DestroyChildren();
  const std::int32_t count = stream.ReadInteger();
  if (count < 0) throw EReadError();
  for (std::int32_t i = 0; i < count; ++i)
    NewChild<tPrimRegel>(*this, "")->LoadFromStream(stream);
}

}  // namespace qb
