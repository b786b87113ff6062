/*
 * Keeps the mask list of a primitive rule and tells the owning rule after each change, so that the
 * owner can rebuild its name from the masks. Text parsing and stream loading fill the same list.
 */
#include "model/file_mask.h"

#include "model/prim_regel.h"
#include "model/record_stream.h"
#include "platform/name_policy.h"
#include "platform/text.h"
#include "shell/core/assertion.h"

namespace qb {

void tFileMask::OwnerChanged() {
  if (owner_) owner_->UpdateName();
}

void tFileMask::AddMask(std::string_view mask) {
  // "*.*" is compared exactly here, so the same mask in another case goes through the normal path
  // below.
  if (mask == "*.*") {
    masks_.assign(1, "*.*");
    OwnerChanged();
    return;
  }
  // A list that is exactly "*.*" already takes every file, so any further mask is dropped.
  if (IsAllFiles()) return;
  const std::string upper = UpperCase(mask);
  for (const std::string& present : masks_)
    if (UpperCase(present) == upper) return;
  masks_.emplace_back(mask);
  OwnerChanged();
}

std::string tFileMask::MaskText() const {
  Check(!masks_.empty(), "regeln");
  if (masks_.size() == 1) return masks_[0];
  std::string text = "(";
  for (size_t i = 0; i < masks_.size(); ++i) {
    if (i > 0) text += "; ";
    text += masks_[i];
  }
  return text + ")";
}

void tFileMask::SetMaskText(std::string_view text) {
  std::string_view rest = Trim(text);
  // Only one leading "(" and one trailing ")" are stripped. "(*.doc; *.xls)" becomes "*.doc;
  // *.xls", which splits into "*.doc" and " *.xls", and each piece is trimmed before AddMask.
  if (!rest.empty() && rest.front() == '(') rest.remove_prefix(1);
  if (!rest.empty() && rest.back() == ')') rest.remove_suffix(1);
  rest = Trim(rest);
  masks_.clear();
  if (rest.empty()) rest = "*.*";
  while (!rest.empty()) {
    const size_t semicolon = rest.find(';');
    const std::string_view piece = rest.substr(0, semicolon);
    // A trailing ";" leaves rest empty and ends the loop, so it adds no empty mask.
    rest = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
    AddMask(Trim(piece));
  }
  OwnerChanged();
}

bool tFileMask::MatchesName(std::string_view fileName) const {
  for (const std::string& mask : masks_)
    if (MaskMatches(mask, fileName)) return true;
  return false;
}

bool tFileMask::IsSingleFile() const {
  Check(!masks_.empty(), "regeln");
  return masks_.size() == 1 && masks_[0].find_first_of("*?") == std::string::npos;
}

void tFileMask::SaveToStream(ACS_TACStream& stream) const {
  Check(!masks_.empty(), "regeln");
  stream.WriteInteger(Count());
  for (const std::string& mask : masks_)
    stream.WriteString(mask);
}

void tFileMask::LoadFromStream(ACS_TACStream& stream) {
  const std::int32_t count = stream.ReadInteger();
  Check(count >= 1, "regeln");
  masks_.clear();
  // Stored masks are taken as they stand, without the case check of AddMask and without telling
  // the owner; tPrimRegel::LoadFromStream rebuilds its name itself.
  for (std::int32_t i = 0; i < count; ++i)
    masks_.push_back(stream.ReadString());
}

}  // namespace qb
