#pragma once
// The host: what the engine and the model ask of the front end that runs them (the
// desktop program's main window, the command-line program, or a test's scripted fake).
// The core never shows anything itself; every report and question goes through here.

#include <cstdint>
#include <string>

namespace qb {

// Answers of the question for an internet connection.
enum class tOnlineAnswer { Ok, Cancel, NeverAsk };
// Answers of the question before a restore overwrites a file.
enum class tOverwriteAnswer { Yes, All, No, Cancel };

// Kinds of the busy animation.
enum tBusyKind : int {
  kBusyToRestoreMode = 1,
  kBusyToBackupMode = 2,
  kBusyBackup = 3,
  kBusyRestore = 4,
  kBusyCountFiles = 5,
  kBusyDelete = 6
};

class tHost {
 public:
  virtual ~tHost() = default;

  // ---- progress ----
  // Each returns true to continue and false when the user asked to stop. A fraction of
  // -0.5 or less leaves its bar as it is.
  virtual bool ProgressText(const std::string& line1, const std::string& line2) = 0;
  virtual bool ProgressOne(const std::string& line, double fraction) = 0;
  virtual bool ProgressTwo(const std::string& line1, const std::string& line2, double fraction) = 0;
  virtual bool ProgressBoth(const std::string& line1, const std::string& line2, double fraction1,
                            double fraction2) = 0;
  // The long operation is over: the progress display ends and the stop request is cleared.
  virtual void ProgressEnd() = 0;
  // The used and total space of the server. A total below 0 means the server tells no
  // quota: the display says "unbekannt", and `bytesUsed` is what this backup set stores.
  virtual void ShowQuota(double fractionUsed, std::int64_t bytesUsed, std::int64_t bytesTotal) = 0;
  // Sets the stop request to `flag`; stopping is possible again while it is false.
  virtual void SetAbortEnabled(bool flag) = 0;
  // True when the user asked the running operation (or the program) to stop.
  virtual bool AbortRequested() const = 0;

  // ---- questions ----
  // A message box with caption, text and the style flags of shell/core/message_box.h;
  // returns the modal result (1 OK, 2 Cancel, 4 Retry, 6 Yes, 7 No).
  virtual int MessageBox(const std::string& caption, const std::string& text, unsigned style) = 0;
  // The question for an internet connection ("OK", "Abbrechen", "Nicht mehr &fragen"); it
  // answers "OK" by itself after 20 seconds.
  virtual tOnlineAnswer AskForConnect(const std::string& caption, const std::string& text1,
                                      const std::string& text2) = 0;
  // The question before a restore overwrites `target` ("&Ja", "&Alle überschreiben",
  // "&Nein", "Abbrechen").
  virtual tOverwriteAnswer AskForOverwrite(const std::string& caption,
                                           const std::string& target) = 0;

  // ---- the window while the engine works ----
  // These concern a window only: a front end without one keeps the empty bodies.
  // The busy animation of a long operation.
  virtual void StartBusy(tBusyKind /*kind*/) {}
  virtual void StepBusy() {}
  virtual void FinishBusy() {}
  virtual void SuspendTreeDrawing() {}
  virtual void ResumeTreeDrawing() {}
  // Lets the front end handle what is pending (repaints, clicks on the abort button).
  virtual void ProcessMessages() {}
  // Redraws the window's state after a scheduled check.
  virtual void Refresh() {}
  // The model trees were replaced (the index was read anew): views drop every pointer into
  // the old trees and rebuild from the worker's roots.
  virtual void TreesReplaced() {}

  // Runs the set-up wizard of the start-up sequence (`webDav`: the connection is of the
  // WebDAV kind). True when the user completed it; it has then set up the connection's
  // account and key. Without windows there is none.
  virtual bool RunSetupWizard(bool /*webDav*/) { return false; }
};

// The answer a host gives when nobody can be asked: OK where that is the only button,
// else Cancel, No or Abort.
int SafeDefaultAnswer(unsigned style);

// A host that shows nothing, asks nobody and never stops on its own: for work without a
// front end. Questions get the safe default answers.
class tSilentHost : public tHost {
 public:
  bool ProgressText(const std::string&, const std::string&) override { return !abort_; }
  bool ProgressOne(const std::string&, double) override { return !abort_; }
  bool ProgressTwo(const std::string&, const std::string&, double) override { return !abort_; }
  bool ProgressBoth(const std::string&, const std::string&, double, double) override {
    return !abort_;
  }
  void ProgressEnd() override { abort_ = false; }
  void ShowQuota(double, std::int64_t, std::int64_t) override {}
  void SetAbortEnabled(bool flag) override { abort_ = flag; }
  bool AbortRequested() const override { return abort_; }
  int MessageBox(const std::string&, const std::string&, unsigned style) override {
    return SafeDefaultAnswer(style);
  }
  tOnlineAnswer AskForConnect(const std::string&, const std::string&, const std::string&) override {
    return tOnlineAnswer::Cancel;
  }
  tOverwriteAnswer AskForOverwrite(const std::string&, const std::string&) override {
    return tOverwriteAnswer::Cancel;
  }

 private:
  bool abort_ = false;
};

}  // namespace qb
