/*
 * Builds the root of the version tree and names it from the text table. The newest root is
 * recorded in a file-level pointer that VersionRoot returns, and destroying the registered root
 * clears that pointer.
 */
#include "model/tree_mirror.h"
#include "model/version_tree.h"
#include "shell/core/texts.h"

namespace qb {
namespace {

tVerRoot* gVersionRoot = nullptr;  // the program's version root

std::string RootName() {
  return LoadUnitText(kUnitShared, 0);
}

}  // namespace

tVerRoot::tVerRoot(tTreeView* view) : tVerDir(static_cast<tGenericNode*>(nullptr)) {
  if (view) AttachToView(*view);
  SetName(RootName());
  if (TreeNode()) TreeNode()->Expand();
  gVersionRoot = this;
}

tVerRoot::~tVerRoot() {
  if (gVersionRoot == this) gVersionRoot = nullptr;
}

void tVerRoot::LoadRoot(ACS_TACStream& stream) {
  LoadFromStream(stream);
  // The stream carries a stored name, so the root's own name is set again after loading.
  SetName(RootName());
}

void tVerRoot::MakeCurrent() {
  gVersionRoot = this;
}

tVerRoot* VersionRoot() {
  return gVersionRoot;
}

}  // namespace qb
