#pragma once
// A rule: one including primitive rule (child 0) and any number of excluding ones
// (children 1 .. n-1). A file is selected when the including part selects it and no
// exclusion does. The node name is the rule's user-visible name.
//
// Rule text: the primitive rule texts joined by " - ", the including one first.

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "model/coverage.h"
#include "model/generic_node.h"
#include "model/prim_regel.h"

namespace qb {

class ACS_TACStream;
class tHost;
class tRegel;

// Called for every selected file with its full name and the rule; a non-zero result
// ends the walk and is passed back.
using tFileCallback = std::function<int(const std::string& fileName, tRegel& rule)>;
// Told, before the callback sees the first of them, the selected files of a folder up to
// the next sub-folder the walk enters (full names, in the callback's order).
using tFolderHook =
    std::function<void(const std::string& folder, std::span<const std::string> fileNames)>;

class tRegel : public tGenericNode {
 public:
  explicit tRegel(tGenericNode* parent) : tGenericNode(parent) {}

  // A rule for a dropped or chosen path: a folder with all files and sub-folders, or the
  // one file when a file of that name exists. Named by the description of its including
  // part.
  static tRegel* CreateForPath(tGenericNode& parent, std::string_view path);

  // Builds the children from a rule text; for a new rule without children. The text is
  // split only at " - " (a "-" with a blank on both sides), so "/home/anna/*.* -
  // /home/anna/tmp/*.*" gives two primitive rules while "/home/anna/2024-05/*.*" and
  // "/home/anna/notes-" stay whole. Each part is trimmed; empty parts are left out. A part
  // that is an absolute path of an existing folder, without masks, means the files of that
  // folder: "/home/anna/Daten" becomes "/home/anna/Daten/*.*" (without sub-folders, as the
  // text has no "/*"). A text with a control character (below 0x20, or 0x7F) is refused:
  // false, and nothing is built.
  bool SetAsText(std::string_view text);
  // The same from parts given one by one, each taken whole (a name holding " - " stays a
  // name): the including part and the exclusions. False, and nothing built, when a part has
  // a control character or the including part is empty.
  bool SetParts(std::string_view including, std::span<const std::string> exclusions);
  // The rule text (assertion "regeln" without children).
  std::string GetAsText() const;

  // Child `index` (assertion "regeln" outside the children).
  tPrimRegel* Prim(int index) const;

  bool Matches(std::string_view fileName) const;
  tCoverage Coverage(std::string_view folder) const;

  // Walks the disk from the including part's folder (depth first, sub-folders only when
  // the including part is recursive) and calls `callback` for each selected file. Before
  // each entry the host's progress shows "Suche nach Dateien" and the folder; when it
  // reports a stop, the walk of that folder ends. Exclusions never prune the walk. The
  // result is 1 when the user stopped, else the callback's last non-zero result or 0.
  int ForEachFile(const tFileCallback& callback, tHost* host, const tFolderHook* hook = nullptr);

  // Records: the name, the number of primitive rules, each primitive rule.
  void SaveToStream(ACS_TACStream& stream);
  void LoadFromStream(ACS_TACStream& stream);
};

}  // namespace qb
