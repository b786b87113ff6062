#pragma once
// A primitive rule: a folder, its file masks, and whether sub-folders count.
//
// Text form: the folder, then "/*" when sub-folders count, then "/" and the mask text:
// "/home/anna/Daten/*/(*.doc; *.xls)" is the folder /home/anna/Daten with its sub-folders
// and two masks; "/home/anna/Briefe/brief.doc" is one file. The node name is always the
// text form built from the fields.

#include <string>
#include <string_view>

#include "model/coverage.h"
#include "model/file_mask.h"
#include "model/generic_node.h"

namespace qb {

class ACS_TACStream;

class tPrimRegel : public tGenericNode {
 public:
  tPrimRegel(tGenericNode* parent, std::string_view text);

  // Parses a primitive rule text into folder, sub-folder flag and masks.
  void SetName(std::string_view text) override;

  const std::string& Path() const { return path_; }
  bool Recursive() const { return recursive_; }
  tFileMask& Masks() { return masks_; }
  const tFileMask& Masks() const { return masks_; }

  // Stores the folder without trailing "/" (the root "/" stays as it is).
  void SetPath(std::string_view folder);
  void SetRecursive(bool value);
  // Sets the node name to the text form of the fields.
  void UpdateName();

  // True when files directly in `folder` are within this rule's folders.
  bool CoversFolder(std::string_view folder) const;
  // True when the full file name lies in a covered folder and matches a mask.
  bool Matches(std::string_view fileName) const;
  tCoverage Coverage(std::string_view folder) const;
  bool IsSingleFile() const;
  // The German wording of the rule, e.g. "Alle DOC- und XLS-Dateien aus dem Verzeichnis
  // /home/anna (und den Unterverzeichnissen hiervon)".
  std::string Description() const;

  // Records: the folder, the sub-folder flag, the masks.
  void SaveToStream(ACS_TACStream& stream) const;
  void LoadFromStream(ACS_TACStream& stream);

 private:
  tFileMask masks_;
  std::string path_;
  bool recursive_ = false;
};

}  // namespace qb
