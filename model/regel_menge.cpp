/*
 * A rule set for one schedule kind, whose children are rules. Matches, Coverage and ForEachFile
 * combine the rules' results: any match, the strongest coverage, and each rule's walk in turn.
 * Loading replaces all rules and renames the set after the stored kind.
 */
#include "model/regel_menge.h"

#include "model/record_stream.h"
#include "shell/core/assertion.h"

namespace qb {

tRegelMenge::tRegelMenge(std::uint8_t kind)
    : tGenericNode(static_cast<tGenericNode*>(nullptr)), kind_(kind) {
  SetName(KindName());
}

tRegel* tRegelMenge::Rule(int index) const {
  return dynamic_cast<tRegel*>(GetNode(index));
}

std::string tRegelMenge::KindName() const {
  return qb::KindName(kind_);
}

bool tRegelMenge::Matches(std::string_view fileName) const {
  for (int i = 0; i < Count(); ++i)
    if (tRegel* rule = Rule(i); rule && rule->Matches(fileName)) return true;
  return false;
}

tCoverage tRegelMenge::Coverage(std::string_view folder) const {
  tCoverage result = covNone;
  for (int i = 0; i < Count(); ++i) {
    tRegel* rule = Rule(i);
    if (!rule) continue;
    const tCoverage coverage = rule->Coverage(folder);
    // covFull cannot be beaten, so the loop stops early.
    if (coverage == covFull) return covFull;
    if (coverage == covPartial) result = covPartial;
  }
  return result;
}

int tRegelMenge::ForEachFile(const tFileCallback& callback, tHost* host, const tFolderHook* hook) {
  for (int i = 0; i < Count(); ++i) {
    tRegel* rule = Rule(i);
    if (!rule) continue;
    // Each rule walks on its own, so a file selected by two rules reaches the callback twice.
    if (const int result = rule->ForEachFile(callback, host, hook); result != 0) return result;
  }
  return 0;
}

void tRegelMenge::SaveToStream(ACS_TACStream& stream) {
  Pack();
  stream.WriteString(GetName());
  stream.WriteByte(kind_);
  // Reserved field; LoadFromStream reads and discards it.
  stream.WriteInteger(0);
  stream.WriteInteger(Count());
  for (int i = 0; i < Count(); ++i)
    Rule(i)->SaveToStream(stream);
}

void tRegelMenge::LoadFromStream(ACS_TACStream& stream) {
  DestroyChildren();
  stream.ReadString();  // the name at the time of saving is not used
  kind_ = stream.ReadByte();
  stream.ReadInteger();  // reserved
  // A stored kind outside 0..6 gives an empty name.
  SetName(KindName());
  const std::int32_t count = stream.ReadInteger();
  if (count < 0) throw EReadError();
  for (std::int32_t i = 0; i < count; ++i)
    NewChild<tRegel>(*this)->LoadFromStream(stream);
}

int KindOfRule(const tRegel& rule) {
  const auto* set = dynamic_cast<const tRegelMenge*>(rule.Parent());
  // A rule whose parent is not a set gets kind 0.
  return set ? set->Kind() : 0;
}

}  // namespace qb
