/*
 * Turns the text form of a primitive rule into a folder, a sub-folder flag and masks, and rebuilds
 * that text from the fields whenever one of them changes. The mask list calls back into UpdateName
 * through its owner pointer. Matching tests the folder part with CoversFolder and the name part
 * with the masks. Coverage grades a whole folder, and Description builds the wording from numbered
 * texts.
 */
#include "model/prim_regel.h"

#include "model/record_stream.h"
#include "platform/name_policy.h"
#include "shell/core/paths.h"
#include "shell/core/texts.h"

namespace qb {
namespace {

// Text numbers of the rule wording in the rules unit.
constexpr int kTextTheFile = 8;
constexpr int kTextAll = 9;
constexpr int kTextAnd = 10;
constexpr int kTextFilesFromFolder = 11;
constexpr int kTextWithSubfolders = 12;

// Splits a rule text at its last "/": the part before (the root "/" when the separator
// stands first, empty when there is none) and the part after.
void SplitAtLastSeparator(std::string_view text, std::string_view& before,
                          std::string_view& after) {
  const size_t slash = text.rfind('/');
  if (slash == std::string_view::npos) {
    before = {};
    after = text;
  } else {
    before = slash == 0 ? text.substr(0, 1) : text.substr(0, slash);
    after = text.substr(slash + 1);
  }
}

// folder + "/" + part, without doubling the separator; an empty folder adds none.
std::string Compose(std::string_view folder, std::string_view part) {
  if (folder.empty()) return std::string(part);
  return JoinPath(std::string(folder), std::string(part));
}

// Uppercases only the first character. Its byte length is taken from a UTF-8 lead byte (two, three
// or four bytes), and the clamp keeps a cut-off sequence inside the string.
std::string UpperFirst(const std::string& text) {
  if (text.empty()) return text;
  size_t length = 1;
  const auto first = static_cast<unsigned char>(text[0]);
  if (first >= 0xF0)
    length = 4;
  else if (first >= 0xE0)
    length = 3;
  else if (first >= 0xC0)
    length = 2;
  length = std::min(length, text.size());
  return UpperCase(std::string_view(text).substr(0, length)) + text.substr(length);
}

}  // namespace

tPrimRegel::tPrimRegel(tGenericNode* parent, std::string_view text)
    : tGenericNode(parent), masks_(this) {
  tPrimRegel::SetName(text);
}

void tPrimRegel::SetName(std::string_view text) {
  std::string_view rest, maskText;
  SplitAtLastSeparator(text, rest, maskText);
  // Each mask added here calls UpdateName with the old path_ and flag; the UpdateName at the end
  // writes the name from the finished fields.
  masks_.SetMaskText(maskText);
  path_ = std::string(rest);
  std::string_view before, after;
  SplitAtLastSeparator(rest, before, after);
  recursive_ = !rest.empty() && rest != "/" && after == "*";
  if (recursive_) path_ = std::string(before);
  UpdateName();
}

void tPrimRegel::SetPath(std::string_view folder) {
  path_ = ExcludeBackslashes(std::string(folder));
  UpdateName();
}

void tPrimRegel::SetRecursive(bool value) {
  recursive_ = value;
  UpdateName();
}

void tPrimRegel::UpdateName() {
  // MaskText asserts a non-empty list, so while the masks are still empty the rule keeps its
  // current name.
  if (masks_.Count() == 0) return;  // still being built
  const std::string folder = recursive_ ? Compose(path_, "*") : path_;
  // The base SetName stores the text without parsing it, whereas the override would run
  // SetMaskText again.
  tGenericNode::SetName(Compose(folder, masks_.MaskText()));
}

bool tPrimRegel::CoversFolder(std::string_view folder) const {
  const std::string_view rule = WithoutTrailingSlashes(path_);
  const std::string_view dir = WithoutTrailingSlashes(folder);
  if (!IsSameOrBelow(dir, rule)) return false;
  // A folder strictly below the rule's folder counts only when sub-folders do. Rule "/a" always
  // covers "/a", but covers "/a/b" only when recursive.
  return dir.size() == rule.size() || recursive_;
}

bool tPrimRegel::Matches(std::string_view fileName) const {
  // Split as SplitPath does, without copies: this runs for every file a walk finds.
  const std::size_t slash = fileName.rfind('/');
  // A name without "/" is tested against the empty folder, and a name directly under the root,
  // such as "/x", against "/".
  if (slash == std::string_view::npos) return CoversFolder({}) && masks_.MatchesName(fileName);
  return CoversFolder(fileName.substr(0, slash == 0 ? 1 : slash)) &&
         masks_.MatchesName(fileName.substr(slash + 1));
}

tCoverage tPrimRegel::Coverage(std::string_view folder) const {
  const std::string dir = ExcludeBackslashes(std::string(folder));
  const std::string rule = ExcludeBackslashes(path_);
  const bool all = masks_.MaskText() == "*.*";
  // The rule's own folder is fully covered only with "*.*". A rule folder below `folder` covers
  // just part of it, and a recursive rule treats folders below its own like its own. An empty path
  // never counts as the same folder.
  if (!rule.empty() && SameName(dir, rule)) return all ? covFull : covPartial;
  if (IsBelow(rule, dir)) return covPartial;
  if (recursive_ && IsBelow(dir, rule)) return all ? covFull : covPartial;
  return covNone;
}

bool tPrimRegel::IsSingleFile() const {
  return !recursive_ && masks_.IsSingleFile();
}

std::string tPrimRegel::Description() const {
  auto text = [](int number) { return LoadUnitText(kUnitRules, number); };
  std::string result;
  if (IsSingleFile()) {
    result.append(text(kTextTheFile)).append(" ").append(GetName());
  } else {
    result.append(text(kTextAll)).append(" ");
    if (masks_.MaskText() != "*.*") {
      const int count = masks_.Count();
      for (int i = 0; i < count; ++i) {
        const std::string& mask = masks_[i];
        // Example: the masks "*.doc", "*.xls" and "brief*" give DOC-, XLS- kTextAnd "brief*"-. The
        // hyphen after the last mask joins it directly to the folder text that follows.
        if (mask.rfind("*.", 0) == 0)
          result.append(UpperCase(std::string_view(mask).substr(2))).append("-");
        else
          result.append("\"").append(mask).append("\"-");
        if (i == count - 2)
          result.append(" ").append(text(kTextAnd)).append(" ");
        else if (i < count - 2)
          result.append(", ");
      }
    }
    result.append(text(kTextFilesFromFolder)).append(" ").append(path_);
    if (recursive_) result.append(" ").append(text(kTextWithSubfolders));
  }
  // Only the first character of the whole result is raised, whatever the first loaded text begins
  // with.
  return UpperFirst(result);
}

void tPrimRegel::SaveToStream(ACS_TACStream& stream) const {
  stream.WriteString(path_);
  stream.WriteBoolean(recursive_);
  masks_.SaveToStream(stream);
}

void tPrimRegel::LoadFromStream(ACS_TACStream& stream) {
  path_ = stream.ReadString();
  recursive_ = stream.ReadBoolean();
  masks_.LoadFromStream(stream);
  // FileMask::LoadFromStream does not notify the owner, so the name is rebuilt here once all three
  // fields have been read.
  UpdateName();
}

}  // namespace qb
