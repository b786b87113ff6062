/*
 * Reads the body of an older index: the quota figures, then a recursive node tree, then the last
 * object number. tLegacyReader walks the tree depth first. Every field of a node and of its
 * versions is read in a fixed order, whether it is used or not, so the stream stays in step. A
 * node at depth 2 picks the rule set for the depth-3 nodes that follow it. Those nodes become
 * rules, and each version not marked deleted is added to the version tree under the node's
 * directory plus its name.
 */
#include "engine/legacy_index.h"

#include <algorithm>
#include <array>
#include <string>

#include "model/record_stream.h"
#include "model/regel_menge.h"
#include "model/version_tree.h"
#include "shell/core/assertion.h"

namespace qb {
namespace {

// The nodes of the old tree: a folder rule and a single-file rule.
constexpr std::uint8_t kNodeFolder = 2;
constexpr std::uint8_t kNodeFile = 3;

// The old program kept Windows paths; here "/" stands where it wrote "\".
std::string LocalSeparators(std::string path) {
  // "C:\Data\Docs" becomes "C:/Data/Docs".
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// The rule set an old schedule node's interval (in days) chooses.
int KindForInterval(double days) {
  // For example, 7 days gives set 3, 30 days gives set 5 and 0.25 days gives set 1.
  if (days < 0.5) return 1;
  if (days < 2.5) return 2;
  if (days < 11) return 3;
  if (days < 21) return 4;
  if (days < 100) return 5;
  return 6;
}

class tLegacyReader {
 public:
  tLegacyReader(ACS_TACStream& stream, tVerRoot& versions, tRegelRoot& rules)
      : stream_(stream), versions_(versions), rules_(rules) {}

  void Node(int depth) {
    const std::uint8_t kind = stream_.ReadByte();
    const std::string name = stream_.ReadString();
    std::string directory = LocalSeparators(stream_.ReadString());
    // "C:/Data" becomes "C:/Data/", so the name can be appended directly; an empty directory stays
    // empty.
    if (!directory.empty() && directory.back() != '/') directory += '/';
    const bool recursive = stream_.ReadBoolean();
    const std::string mask = stream_.ReadString();
    // This byte, the 8 bytes, the three flags and the sub-version-3 fields are read only to move
    // past them.
    stream_.ReadByte();
    const double interval = stream_.ReadDouble();
    std::array<std::uint8_t, 8> skipped{};
    stream_.ReadBuffer(skipped);
    for (int i = 0; i < 3; ++i)
      stream_.ReadBoolean();
    if (stream_.SubVersion >= 3) {
      stream_.ReadInteger();
      stream_.ReadBoolean();
    }

    // currentKind_ stays in force for the depth-3 nodes until the next depth-2 node changes it.
    if (depth == 2) currentKind_ = KindForInterval(interval);
    if (depth == 3) AddRule(kind, directory + name, recursive, mask);

    const std::int32_t versionCount = stream_.ReadInteger();
    // A negative count can only come from a damaged file, so reading stops with the read error.
    if (versionCount < 0) throw EReadError();
    for (std::int32_t i = 0; i < versionCount; ++i)
      Version(directory + name);

    const std::int32_t children = stream_.ReadInteger();
    if (children < 0) throw EReadError();
    for (std::int32_t i = 0; i < children; ++i)
      Node(depth + 1);
  }

 private:
  void AddRule(std::uint8_t kind, const std::string& path, bool recursive,
               const std::string& mask) {
    std::string text;
    if (kind == kNodeFolder)
      text = path + (recursive ? "/*/" : "/") + mask;
    else if (kind == kNodeFile)
      text = path;
    else
      Check(false, "Worker", 1097);
    tRegel* rule = tGenericNode::NewChild<tRegel>(rules_.Menge(currentKind_));
    rule->SetAsText(text);
    // The rule is named after its first primitive, and only when the text produced at least one.
    if (rule->Count() > 0) rule->SetName(rule->Prim(0)->Description());
  }

  void Version(const std::string& fileName) {
    // The whole version is read even when it is marked deleted, so the next field starts in the
    // right place.
    const std::uint8_t deleted = stream_.ReadByte();
    tVerVersion read(nullptr);
    read.Size = stream_.ReadInteger();
    read.StoredSize = stream_.ReadInteger();
    read.FileTime = stream_.ReadDouble();
    read.BackupTime = stream_.ReadDouble();
    read.Number = stream_.ReadInteger();
    read.Hash = stream_.ReadString();
    read.Missing = stream_.ReadBoolean();
    if (deleted != 0) return;
    tVerVersion& version = versions_.FindOrCreateFile(fileName).NewVersion();
    version.Size = read.Size;
    version.StoredSize = read.StoredSize;
    version.FileTime = read.FileTime;
    version.BackupTime = read.BackupTime;
    version.Number = read.Number;
    version.Hash = read.Hash;
    version.Missing = read.Missing;
    version.Kind = 0;
  }

  ACS_TACStream& stream_;
  tVerRoot& versions_;
  tRegelRoot& rules_;
  int currentKind_ = 1;
};

}  // namespace

void ReadLegacyIndex(ACS_TACStream& stream, tVerRoot& versions, tRegelRoot& rules,
                     tIndexFigures& figures) {
  if (stream.SubVersion >= 4) {
    figures.quotaFreeKb = stream.ReadInteger();
    figures.filesFree = stream.ReadInteger();
    figures.quotaTotalKb = stream.ReadInteger();
    figures.filesTotal = stream.ReadInteger();
  } else {
    // These figures fill in for files written before sub-version 4, which do not store them.
    figures = {500, 100, 1000, 200};
  }
  tLegacyReader(stream, versions, rules).Node(1);
  // The last object number comes after the whole tree, so it can only be read once Node(1) has
  // returned.
  versions.LastNumber = stream.ReadInteger();
}

}  // namespace qb
