#pragma once
// The main window: the frame of the desktop program. It starts the program (the start-up
// checks, the splash, the worker's start-up), shows the two modes (backup and restore) with
// the knob and its busy animation, the progress and quota panels at its foot, runs the
// schedule timer, offers the options and help menus and the tray icon, and ends the program
// (the close question, the index written).
//
// Everything runs on the GUI thread. While the busy animation lets events run (a long
// operation pumps them), every command of the window is ignored; while a progress mode other
// than 0 shows, the window is busy (timer stopped, buttons and pages disabled).

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/windows/window_life.h"

class QMenu;
class QTimer;
class QToolButton;

namespace qb::ui {
class TGraphicProgressBar;
class TProgressPanel;
class TQtHost;
class TRadAnimator;
class TSkinButton;
class TTDBButton;
class TTDBLabel;
class TTDBMenuItem;
class TTileImage;
class TTrayIcon;
}  // namespace qb::ui

namespace qb::windows {

class TBackupPage;
class TInfoForm;
class TRestorePage;
class THeadPanel;

struct tMainFormOptions {
  // Makes the program's life on the window's host.
  std::function<std::unique_ptr<tWindowLife>(tHost&)> makeLife = MakeProgramLife;
  // How long the splash stays after the start-up.
  int splashMs = 2000;
  // The schedule timer's interval.
  int timerIntervalMs = 5000;
  // Folders of the picture databases; empty: the skin's own search.
  std::vector<std::string> skinFolders;
  // Whether the desktop has a notification area (empty: ask Qt).
  std::function<bool()> trayAvailable;
  // The internet library's level (empty: load it).
  std::function<int()> internetLevel;
  // What an autostart entry starts (empty: this program as it was started).
  std::vector<std::string> autostartCommand;
};

class TMainForm : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeadOffset = 314;  // the head lies at half the width minus this

  explicit TMainForm(tMainFormOptions options = {}, QWidget* parent = nullptr);
  ~TMainForm() override;

  // ---- the life of the window ----
  // The start-up checks (internet library, the data directory, the pictures): false when
  // one failed (StartFailed); the failure was shown.
  bool FormCreate();
  // The start: the splash, the worker's start-up, the window shown or minimised, the
  // schedule timer. False when the start failed: the program ends.
  bool FormShow();
  // The end: the index-changed flag kept and the index written unless the start failed.
  void FormDestroy();

  // ---- commands ----
  void KGB_CloseClick();  // the close button: minimises with "EndeMinIcon", else closes
  void KGB_BackupClick();
  void BTN_BackupModeClick();
  void BTN_RestoreModeClick();
  void KGB_KnopfClick();
  // The new-rule dialog. The rule wizard comes later; until then this hook opens nothing.
  void BTN_NewClick();
  void PUTIRestoreClick();
  void PUTIBeendenClick();
  void AutoBackupTimerTimer();
  void MenusAusblenden();
  void ShowOptionsMenu();
  void ShowHelpMenu();
  // Applies the settings "StartAuto" (the autostart entry) and "TrayIcon".
  void HandhabeTrayIcon();
  // Messages of other instances and of the session.
  void WMRestore() { PUTIRestoreClick(); }
  void WMSuicide();
  void WMQueryEndSession();
  void WMInitialMinimize();
  void Minimise();

  // ---- state ----
  bool StartFailed() const { return startFailed_; }
  bool Started() const { return started_; }
  bool Destroying() const { return destroying_; }
  bool ExitFromTray() const { return exitFromTray_; }
  bool CloseWithoutAsking() const { return closeWithoutAsking_; }
  bool BackupMode() const { return backupMode_; }
  bool ModeSwitching() const { return modeSwitching_; }
  // The window closed for good (the program ends).
  bool Closed() const { return closed_; }
  // The busy flag: a long operation lets events run; commands are ignored.
  bool Busy() const;
  // The window counts as hidden for the schedule (minimised or not shown).
  bool WindowHidden() const;
  // How many mode switches ran (tests).
  int ModeSwitches() const { return modeSwitches_; }

  // The schedule timer's work (tests replace it): the worker's MonitorTick with whether
  // the window is hidden.
  std::function<void(bool windowHidden)> scheduleTick;

  // ---- parts ----
  tWindowLife* Life() const { return life_.get(); }
  ui::TQtHost& Host() const { return *host_; }
  ui::TProgressPanel* ProgressPanel() const { return panel_; }
  ui::TRadAnimator* Animator() const { return animator_; }
  QTimer* AutoBackupTimer() const { return timer_; }
  ui::TTDBLabel* StatusLabel() const { return status_; }
  ui::TTDBButton* BackupButton() const { return backupButton_; }
  ui::TSkinButton* BackupModeButton() const { return modeBackup_; }
  ui::TSkinButton* RestoreModeButton() const { return modeRestore_; }
  ui::TTileImage* Knob() const { return knob_; }
  QToolButton* OptionsButton() const { return optionsButton_; }
  QToolButton* HelpButton() const { return helpButton_; }
  QMenu* OptionsMenu() const { return optionsMenu_; }
  QMenu* HelpMenu() const { return helpMenu_; }
  ui::TTDBMenuItem* ExpertItem() const { return itemExpert_; }
  ui::TTrayIcon* TrayIcon() const { return tray_; }
  TBackupPage* BackupPage() const { return backupPage_; }
  TRestorePage* RestorePage() const { return restorePage_; }
  TInfoForm* InfoForm() const { return info_; }
  QWidget* Head() const;
  // The head picture's left edge.
  int HeadX() const;

  // Refreshes the status label with the count of stored versions.
  void UpdateStatusLabel();
  // Shows the trees anew (rule sets, stored folders).
  void RefreshViews();
  // Shows the info window.
  void ShowInfo();

 signals:
  // The window closed for good: the program ends.
  void closedForGood();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void BuildWindow();
  void BuildMenus();
  void ApplySkin();
  void SwitchMode(bool backup);
  void ShowModeView();
  void ShowNormalView();
  void SetWindowBusy(bool busy);
  void UpdateTrayMenu();
  void UpdateExpertItem();
  bool FormCloseQuery();
  // Closes as the program's own decision (not the window's close button).
  void CloseOnPurpose();
  void ShowError(const std::string& text);
  bool TrayAvailable() const;
  void RunUpdateCheck();
  void ShowSettingsLater();
  void ShowFace();
  std::vector<std::string> AutostartCommand() const;

  tMainFormOptions options_;
  // Widgets (owned by the window).
  THeadPanel* head_ = nullptr;
  ui::TTileImage* knob_ = nullptr;
  ui::TSkinButton* modeBackup_ = nullptr;
  ui::TSkinButton* modeRestore_ = nullptr;
  QToolButton* optionsButton_ = nullptr;
  QToolButton* helpButton_ = nullptr;
  QWidget* pages_ = nullptr;
  TBackupPage* backupPage_ = nullptr;
  TRestorePage* restorePage_ = nullptr;
  ui::TProgressPanel* panel_ = nullptr;
  ui::TTDBButton* backupButton_ = nullptr;
  ui::TTDBLabel* status_ = nullptr;
  ui::TGraphicProgressBar* quotaBottom_ = nullptr;
  ui::TRadAnimator* animator_ = nullptr;
  QTimer* timer_ = nullptr;
  QMenu* optionsMenu_ = nullptr;
  QMenu* helpMenu_ = nullptr;
  ui::TTDBMenuItem* itemSettings_ = nullptr;
  ui::TTDBMenuItem* itemExpert_ = nullptr;
  ui::TTDBMenuItem* itemUpdate_ = nullptr;
  ui::TTDBMenuItem* itemLog_ = nullptr;
  ui::TTDBMenuItem* itemHelp_ = nullptr;
  ui::TTDBMenuItem* itemUpdateHelp_ = nullptr;
  ui::TTDBMenuItem* itemInfo_ = nullptr;
  ui::TTrayIcon* tray_ = nullptr;
  TInfoForm* info_ = nullptr;  // made when first shown
  // The host before the life: the worker reports to it until it is gone.
  std::unique_ptr<ui::TQtHost> host_;
  std::unique_ptr<tWindowLife> life_;
  bool lifeOpen_ = false;

  bool destroying_ = false;
  bool startFailed_ = false;
  bool closeWithoutAsking_ = false;
  bool exitFromTray_ = false;
  bool started_ = false;
  bool backupMode_ = true;
  bool modeSwitching_ = false;
  bool ticking_ = false;
  bool closed_ = false;
  bool closingOnPurpose_ = false;
  int modeSwitches_ = 0;
  double slide_ = 0;  // 0: the mode buttons rest in backup mode, 1: in restore mode
  std::string sprache_ = "ger";
};

}  // namespace qb::windows
