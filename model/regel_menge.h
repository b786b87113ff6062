#pragma once
// Rule sets: one per schedule kind. A set's children are its rules in the user's order;
// its node name is the kind's name. The rule root holds the seven sets (kind 0 holds the
// rule wizard's preview rules and is never saved or scanned) and the number of versions
// kept per file and kind.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/coverage.h"
#include "model/generic_node.h"
#include "model/regel.h"
#include "model/schedule.h"

namespace qb {

class ACS_TACStream;
class tHost;

class tRegelMenge : public tGenericNode {
 public:
  explicit tRegelMenge(std::uint8_t kind);

  std::uint8_t Kind() const { return kind_; }
  // The rule at `index`, or null outside the list.
  tRegel* Rule(int index) const;
  // The kind's name; empty for a kind outside 0..6.
  std::string KindName() const;

  bool Matches(std::string_view fileName) const;
  // covFull when any rule gives it, else covPartial when any does, else covNone.
  tCoverage Coverage(std::string_view folder) const;
  // Each rule's walk in order; the first non-zero result ends it and is returned.
  int ForEachFile(const tFileCallback& callback, tHost* host, const tFolderHook* hook = nullptr);

  // Records: the name, the kind byte, a reserved 0, the number of rules, each rule.
  void SaveToStream(ACS_TACStream& stream);
  // Discards the rules and loads the stored ones; the set takes the name of the stored
  // kind, whatever name was stored.
  void LoadFromStream(ACS_TACStream& stream);

 private:
  std::uint8_t kind_;
};

// The schedule kind of a rule: that of its set (0 for a rule outside a set).
int KindOfRule(const tRegel& rule);

class tRegelRoot {
 public:
  // Reads the number of versions from the setting "Dateiversionen" and makes the seven
  // sets. The newest root registers itself as the program's rule root.
  tRegelRoot();
  ~tRegelRoot();
  tRegelRoot(const tRegelRoot&) = delete;
  tRegelRoot& operator=(const tRegelRoot&) = delete;

  std::int32_t MaxVersions() const { return maxVersions_; }
  // Stores the number and writes the setting "Dateiversionen". A number outside the
  // setting's range (1..20) is refused: false, and nothing changes.
  bool SetMaxVersions(std::int32_t value);

  tRegelMenge& Menge(int kind) const;

  // Over the sets of kinds 1..6 in ascending order.
  bool Matches(std::string_view fileName) const;
  tCoverage Coverage(std::string_view folder) const;
  int ForEachFile(const tFileCallback& callback, tHost* host, const tFolderHook* hook = nullptr);

  // The rules that concern a path, over all seven sets in kind order: for an existing
  // folder those whose coverage of it is not covNone, otherwise those that select it.
  std::vector<tRegel*> RulesConcerning(const std::string& path) const;

  // Records: the number of sets (always 6), then the sets of kinds 1..6.
  void SaveToStream(ACS_TACStream& stream) const;
  // Re-reads the number of versions from the setting; a stored count other than 6 stops
  // the load (assertion "regeln"). The sets of kinds 1..6 are replaced by the stored ones.
  void LoadFromStream(ACS_TACStream& stream);

  // Makes this the program's rule root again.
  void MakeCurrent();

 private:
  std::int32_t maxVersions_;
  std::array<std::unique_ptr<tRegelMenge>, kKindCount> mengen_;
};

// The program's rule root, or null.
tRegelRoot* RuleRoot();

}  // namespace qb
