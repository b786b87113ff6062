// The worker's start-up: loads the account file and the index, tells the user what is
// wrong, and runs the set-up wizard when there is no usable index.

#include <stdexcept>

#include "engine/model_roots.h"
#include "engine/worker.h"
#include "platform/file_system.h"
#include "shell/core/host.h"
#include "shell/core/message_box.h"
#include "shell/core/paths.h"
#include "shell/core/texts.h"

namespace qb {
namespace {

// Texts of the start-up messages (index in the text table).
constexpr int kTextCaption = 0;
constexpr int kTextNewerIndex = 5;
constexpr int kTextInvalidIndex = 70;
constexpr int kTextDamagedIndex = 71;
constexpr int kTextAccountNotLoaded = 76;
constexpr int kTextAccountMissing = 78;
constexpr int kTextIndexNotLoaded = 85;

}  // namespace

// Returns true only when both the account and the index end up loaded, from the files or through
// the wizard. wizardRan turns true whenever the wizard was shown, even when the user cancelled it
// and false is returned. Any exception is logged, shown to the user and turns into false.
bool tWorker::StartUp(bool& wizardRan) {
  wizardRan = false;
  const std::string caption = LoadTableText(kTextCaption);
  auto tell = [this, &caption](const std::string& text) {
    host_.MessageBox(caption, text, kStyleWarning);
  };
  try {
    const std::string accountFile = AppFile(kAccountFileName);
    const std::string indexFile = AppFile(kIndexFileName);
    bool accountLoaded = false;
    bool indexLoaded = false;

    if (PathExists(accountFile)) {
      accountLoaded = connection_->LoadAccount(accountFile);
      if (!accountLoaded) tell(LoadTableText(kTextAccountNotLoaded));
    }
    const bool indexExists = PathExists(indexFile);
    // An index file is read only when the account loaded; with an index but no loaded account the
    // user is told below that the account is missing.
    if (accountLoaded && indexExists) {
      switch (ReadIndex(kIndexFileName)) {
        case kIndexLoaded:
          indexLoaded = true;
          break;
        case kIndexInvalid:
          tell(LoadTableText(kTextInvalidIndex));
          break;
        case kIndexUnsupported:
          tell(LoadTableText(kTextNewerIndex));
          break;
        case kIndexDamaged:
          tell(LoadTableText(kTextDamagedIndex));
          break;
        // Other results give no message of their own, but the index stays unloaded, so the user
        // still gets the general "index not loaded" text below.
        default:
          break;
      }
    }
    Log(std::string("File-Status:  ") + (indexLoaded ? "  FDX: x" : "  FDX: -") +
        (accountLoaded ? "  FTD: x" : "  FTD: -"));
    if (indexExists && !accountLoaded) tell(LoadTableText(kTextAccountMissing));
    if (accountLoaded && !indexLoaded) tell(LoadTableText(kTextIndexNotLoaded));

    if (!indexLoaded) {
      // The trees start empty before the wizard, so a new installation begins with nothing and a
      // recovery's key-word check can fill them from the downloaded index.
      roots_.CreateFresh();
      wizardRan = true;
      if (host_.RunSetupWizard(connection_->IsWebDav())) {
        // A failed save throws, so the catch below shows the text and returns false, even though
        // the wizard succeeded.
        if (!connection_->SaveAccount(accountFile))
          throw std::runtime_error(LoadTableText(kTextAccountNotLoaded));
        accountLoaded = true;
        indexLoaded = true;
        WriteIndex();
      }
    }
    return accountLoaded && indexLoaded;
  } catch (const std::exception& e) {
    Log(e.what());
    tell(e.what());
    return false;
  }
}

}  // namespace qb
