#pragma once
// The file masks of a primitive rule. The single mask "*.*" stands for all files.
//
// Text form: one mask as it stands ("*.doc"), or several in parentheses separated by
// "; " ("(*.doc; *.xls)").

#include <string>
#include <string_view>
#include <vector>

namespace qb {

class ACS_TACStream;
class tPrimRegel;

class tFileMask {
 public:
  explicit tFileMask(tPrimRegel* owner = nullptr) : owner_(owner) {}

  // Adds one mask: "*.*" replaces all others; nothing is added to a list that is exactly
  // "*.*", nor a mask already present (compared without regard to case).
  void AddMask(std::string_view mask);

  // The mask text; the list must hold at least one mask (assertion "regeln").
  std::string MaskText() const;
  // Replaces all masks from a mask text. An empty text gives "*.*"; an empty piece
  // between two ";" adds an empty mask, which matches no file.
  void SetMaskText(std::string_view text);

  // True if any mask matches the file name (without folder).
  bool MatchesName(std::string_view fileName) const;
  // Exactly one mask without "*" or "?" (assertion "regeln" for an empty list).
  bool IsSingleFile() const;
  bool IsAllFiles() const { return masks_.size() == 1 && masks_[0] == "*.*"; }

  int Count() const { return static_cast<int>(masks_.size()); }
  const std::string& operator[](int index) const { return masks_.at(static_cast<size_t>(index)); }
  const std::vector<std::string>& Masks() const { return masks_; }
  void Clear() { masks_.clear(); }
  // Appends a mask as it stands (for loading stored lists).
  void Append(std::string mask) { masks_.push_back(std::move(mask)); }

  // Records: the number of masks (at least 1), then each mask as a string. A stored list
  // without masks stops the load (assertion "regeln").
  void SaveToStream(ACS_TACStream& stream) const;
  void LoadFromStream(ACS_TACStream& stream);

 private:
  void OwnerChanged();

  tPrimRegel* owner_;
  std::vector<std::string> masks_;
};

}  // namespace qb
