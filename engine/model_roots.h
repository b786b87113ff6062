#pragma once
// The two model trees the worker works on: the version tree (mirrored in the restore-mode
// tree view, when there is one) and the rule root. The front end owns them; the worker
// replaces them when it loads an index.

#include <memory>

#include "model/regel_menge.h"
#include "model/version_tree.h"

namespace qb {

class tTreeView;

struct tModelRoots {
  std::unique_ptr<tVerRoot> versions;
  std::unique_ptr<tRegelRoot> rules;
  tTreeView* versionView = nullptr;  // the restore-mode tree view, or null

  // Empty roots (the version root mirrored in versionView); they become the program's
  // roots.
  void CreateFresh() {
    versions.reset();
    rules.reset();
    versions = std::make_unique<tVerRoot>(versionView);
    rules = std::make_unique<tRegelRoot>();
  }
};

}  // namespace qb
