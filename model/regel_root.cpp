/*
 * Holds the seven rule sets and the number of versions kept, and registers itself in gRuleRoot for
 * RuleRoot. Matches, Coverage, ForEachFile and storage cover kinds 1..6 only, while
 * RulesConcerning also covers kind 0. Loading builds a new set per kind and replaces the old one,
 * so pointers to the sets or rules held from before the load no longer point to live objects.
 */
#include "model/record_stream.h"
#include "model/regel_menge.h"
#include "platform/file_system.h"
#include "shell/core/assertion.h"
#include "shell/core/settings.h"

namespace qb {
namespace {

// Set by the newest constructor and by MakeCurrent, cleared only by the root it names.
tRegelRoot* gRuleRoot = nullptr;  // the program's rule root

// The stored set count; LoadFromStream asserts that it matches.
constexpr std::int32_t kStoredSets = 6;

}  // namespace

tRegelRoot::tRegelRoot() : maxVersions_(ReadSetting(kDateiversionen)) {
  for (int kind = 0; kind < kKindCount; ++kind)
    mengen_[static_cast<size_t>(kind)] = std::make_unique<tRegelMenge>(kind);
  gRuleRoot = this;
}

tRegelRoot::~tRegelRoot() {
  // Destroying an older root leaves a newer root registered.
  if (gRuleRoot == this) gRuleRoot = nullptr;
}

bool tRegelRoot::SetMaxVersions(std::int32_t value) {
  // The range comes from the setting's definition, 1..20.
  if (!kDateiversionen.Def().InRange(value)) return false;
  maxVersions_ = value;
  WriteSetting(kDateiversionen, value);
  return true;
}

tRegelMenge& tRegelRoot::Menge(int kind) const {
  Check(kind >= 0 && kind < kKindCount, "regeln");
  return *mengen_[static_cast<size_t>(kind)];
}

bool tRegelRoot::Matches(std::string_view fileName) const {
  for (int kind = 1; kind < kKindCount; ++kind)
    if (Menge(kind).Matches(fileName)) return true;
  return false;
}

tCoverage tRegelRoot::Coverage(std::string_view folder) const {
  tCoverage result = covNone;
  for (int kind = 1; kind < kKindCount; ++kind) {
    const tCoverage coverage = Menge(kind).Coverage(folder);
    if (coverage == covFull) return covFull;
    if (coverage == covPartial) result = covPartial;
  }
  return result;
}

int tRegelRoot::ForEachFile(const tFileCallback& callback, tHost* host, const tFolderHook* hook) {
  for (int kind = 1; kind < kKindCount; ++kind)
    if (const int result = Menge(kind).ForEachFile(callback, host, hook); result != 0)
      return result;
  return 0;
}

std::vector<tRegel*> tRegelRoot::RulesConcerning(const std::string& path) const {
  std::vector<tRegel*> rules;
  const bool folder = IsExistingDirectory(path);
  for (int kind = 0; kind < kKindCount; ++kind) {
    const tRegelMenge& set = Menge(kind);
    for (int i = 0; i < set.Count(); ++i) {
      tRegel* rule = set.Rule(i);
      // Rules without children are skipped because Matches and Coverage call Prim(0), which
      // asserts.
      if (!rule || rule->Count() == 0) continue;
      if (folder ? rule->Coverage(path) != covNone : rule->Matches(path)) rules.push_back(rule);
    }
  }
  return rules;
}

void tRegelRoot::SaveToStream(ACS_TACStream& stream) const {
  stream.WriteInteger(kStoredSets);
  // Kind 0 is never written.
  for (int kind = 1; kind < kKindCount; ++kind)
    Menge(kind).SaveToStream(stream);
}

void tRegelRoot::LoadFromStream(ACS_TACStream& stream) {
  maxVersions_ = ReadSetting(kDateiversionen);
  Check(stream.ReadInteger() == kStoredSets, "regeln");
  for (int kind = 1; kind < kKindCount; ++kind) {
    auto set = std::make_unique<tRegelMenge>(kind);
    // The new set is fully loaded before it replaces the old one, so a read error keeps the old
    // set of this kind while earlier kinds are already replaced.
    set->LoadFromStream(stream);
    // A set stored in another kind's place means a damaged index.
    Check(set->Kind() == kind, "regeln");
    // The old set and its rules are destroyed here.
    mengen_[static_cast<size_t>(kind)] = std::move(set);
  }
}

void tRegelRoot::MakeCurrent() {
  gRuleRoot = this;
}

tRegelRoot* RuleRoot() {
  return gRuleRoot;
}

}  // namespace qb
