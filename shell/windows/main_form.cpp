/*
 * Builds and drives the main window. The constructor lays out the head, the page stack and the
 * foot, then wires a TQtHost whose callbacks refresh the views. FormCreate runs the start-up
 * checks and opens the life, FormShow starts the worker and the schedule timer, and FormDestroy
 * closes the life. Close requests pass through closeEvent and FormCloseQuery, which may turn them
 * into minimising or ask the user first. The timer, the busy panel and the mode animation share
 * the flags started_, ticking_, destroying_ and backupMode_, which gate what each handler may do.
 */
#include "shell/windows/main_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QScreen>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "engine/model_roots.h"
#include "engine/worker.h"
#include "shell/core/host.h"
#include "shell/core/message_box.h"
#include "shell/core/paths.h"
#include "shell/core/settings.h"
#include "shell/windows/backup_page.h"
#include "shell/windows/head_panel.h"
#include "shell/windows/info_form.h"
#include "shell/windows/restore_page.h"
#include "shell/windows/splash_form.h"
#include "storage/http_request.h"
#include "ui/busy_animator.h"
#include "ui/desktop_texts.h"
#include "ui/graphic_progress_bar.h"
#include "ui/keyed_controls.h"
#include "ui/message_box.h"
#include "ui/palette.h"
#include "ui/progress_panel.h"
#include "ui/qt_host.h"
#include "ui/quota_panel.h"
#include "ui/skin.h"
#include "ui/skin_button.h"
#include "ui/tile_image.h"
#include "ui/tray_icon.h"

namespace qb::windows {
namespace {

// The internet library the HTTP layer needs: level 2 and above.
constexpr int kInternetLevelNeeded = 2;
// Size for both the normal start and the minimised start; the window is centred on the primary
// screen at this size.
constexpr QSize kNormalSize{900, 700};
// Lower bound for user resizing.
constexpr QSize kSmallestSize{760, 600};

}  // namespace

TMainForm::TMainForm(tMainFormOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
  setObjectName(QStringLiteral("TMainForm"));
  setWindowTitle(ui::TableText(ui::kTextCaption));
  BuildWindow();
  BuildMenus();
  // Made after BuildWindow because it takes the progress panel and the animator by reference;
  // makeLife in FormCreate later receives this host.
  host_ = std::make_unique<ui::TQtHost>(*panel_, *animator_);
  host_->SetDialogParent(this);
  // Reports exitFromTray_, which PUTIBeendenClick sets and a cancelled close question clears.
  host_->SetExitRequested([this] { return exitFromTray_; });
  host_->SetRefresh([this] {
    UpdateStatusLabel();
    RefreshViews();
  });
  host_->SetTreesReplaced([this] {
    // The pages keep nothing of the old trees; they show the new ones.
    backupPage_->ShowRules(nullptr);
    restorePage_->ShowVersions(nullptr);
    RefreshViews();
  });
  host_->SetSetupWizard([this](bool) {
    // The set-up wizard of the desktop program comes later; until then the command-line
    // program sets a data folder up.
    ui::TMessageBox::Show(
        this, ui::TableText(ui::kTextCaption),
        ui::DesktopText(ui::kDtNotSetUp).arg(ui::Q(ExcludeBackslashes(ProgramDir()))),
        kStyleInformationTop);
    // The wizard's argument is ignored; the answer is always false after the message.
    return false;
  });
  // Default schedule work. It does nothing until the life has opened, so a tick before FormCreate
  // or after a failed open does nothing.
  scheduleTick = [this](bool windowHidden) {
    if (life_ && lifeOpen_) life_->Worker().MonitorTick(windowHidden);
  };
  // A session-end request closes without the question, through WMQueryEndSession.
  connect(qApp, &QGuiApplication::commitDataRequest, this, [this] { WMQueryEndSession(); });
  // Any open menu hides when the application stops being the active one.
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
    if (s != Qt::ApplicationActive) MenusAusblenden();
  });
}

TMainForm::~TMainForm() {
  // FormDestroy guards itself with destroying_, so this is a no-op after an earlier explicit call.
  FormDestroy();
}

void TMainForm::BuildWindow() {
  setMinimumSize(kSmallestSize);
  setAutoFillBackground(true);
  QPalette surface = palette();
  surface.setColor(QPalette::Window, ui::kSurface);
  setPalette(surface);

  head_ = new THeadPanel(this);
  knob_ = new ui::TTileImage(head_);
  knob_->setObjectName(QStringLiteral("KGB_Knopf"));
  knob_->setFixedSize(70, 70);
  knob_->SetElliptic(true);
  knob_->setCursor(Qt::PointingHandCursor);
  modeBackup_ = new ui::TSkinButton(head_);
  modeBackup_->setObjectName(QStringLiteral("KGB_BackupMode"));
  modeRestore_ = new ui::TSkinButton(head_);
  modeRestore_->setObjectName(QStringLiteral("KGB_RestoreMode"));
  optionsButton_ = new QToolButton(head_);
  optionsButton_->setObjectName(QStringLiteral("BTN_Optionen"));
  helpButton_ = new QToolButton(head_);
  helpButton_->setObjectName(QStringLiteral("BTN_Hilfe"));
  for (QToolButton* button : {optionsButton_, helpButton_}) {
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIconSize(QSize(16, 16));
    button->setCursor(Qt::PointingHandCursor);
  }
  // Hands the parts to the head panel for placing; ApplySkin calls this again once the pictures
  // are set.
  head_->SetParts(knob_, modeBackup_, modeRestore_, optionsButton_, helpButton_);
  connect(knob_, &ui::TTileImage::clicked, this, &TMainForm::KGB_KnopfClick);
  connect(modeBackup_, &QAbstractButton::clicked, this, &TMainForm::BTN_BackupModeClick);
  connect(modeRestore_, &QAbstractButton::clicked, this, &TMainForm::BTN_RestoreModeClick);
  connect(optionsButton_, &QToolButton::clicked, this, &TMainForm::ShowOptionsMenu);
  connect(helpButton_, &QToolButton::clicked, this, &TMainForm::ShowHelpMenu);

  auto* stack = new QStackedWidget(this);
  pages_ = stack;
  // The backup page is added first and the restore page second; ShowModeView selects the page by
  // widget, not by index.
  backupPage_ = new TBackupPage(stack);
  restorePage_ = new TRestorePage(stack);
  stack->addWidget(backupPage_);
  stack->addWidget(restorePage_);

  // The foot: progress or quota with the abort button, the backup button, the status line.
  auto* foot = new QWidget(this);
  foot->setObjectName(QStringLiteral("TP_Fuss"));
  foot->setAutoFillBackground(true);
  QPalette panelColour = foot->palette();
  panelColour.setColor(QPalette::Window, ui::kPanel);
  foot->setPalette(panelColour);
  panel_ = new ui::TProgressPanel(foot);
  backupButton_ = new ui::TTDBButton(foot);
  backupButton_->setObjectName(QStringLiteral("KGB_Backup"));
  backupButton_->SetCaptionIds(kUnitDesktop, ui::kDtBackupNow);
  backupButton_->setProperty("accent", true);
  backupButton_->setIconSize(QSize(20, 20));
  connect(backupButton_, &QPushButton::clicked, this, &TMainForm::KGB_BackupClick);
  status_ = new ui::TTDBLabel(foot);
  status_->setObjectName(QStringLiteral("TDBLabel13"));
  QPalette muted = status_->palette();
  muted.setColor(QPalette::WindowText, ui::kMutedInk);
  status_->setPalette(muted);
  quotaBottom_ = new ui::TGraphicProgressBar(foot);
  quotaBottom_->setObjectName(QStringLiteral("GPB_QuotaUnten"));
  quotaBottom_->setFixedSize(120, 6);
  // The small status-line bar is handed to the progress panel's quota panel.
  panel_->QuotaPanel()->SetBottomBar(quotaBottom_);
  auto* top = new QHBoxLayout;
  top->setSpacing(24);
  top->addWidget(panel_, 1);
  top->addWidget(backupButton_, 0, Qt::AlignVCenter);
  auto* line = new QHBoxLayout;
  line->addWidget(status_, 1);
  line->addWidget(quotaBottom_, 0, Qt::AlignVCenter);
  auto* footLayout = new QVBoxLayout(foot);
  footLayout->setContentsMargins(24, 16, 24, 12);
  footLayout->setSpacing(12);
  footLayout->addLayout(top);
  footLayout->addLayout(line);
  auto* rule = new QWidget(this);
  rule->setFixedHeight(1);
  rule->setAutoFillBackground(true);
  QPalette lineColour = rule->palette();
  lineColour.setColor(QPalette::Window, ui::kLine);
  rule->setPalette(lineColour);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(head_);
  layout->addWidget(pages_, 1);
  layout->addWidget(rule);
  layout->addWidget(foot);

  animator_ = new ui::TRadAnimator(this);
  // Each animation frame becomes the knob's picture; when the animation finishes, ShowFace puts
  // back the still picture of the current mode.
  connect(animator_, &ui::TRadAnimator::frameShown, knob_, &ui::TTileImage::SetPicture);
  connect(animator_, &ui::TRadAnimator::finished, this, [this] { ShowFace(); });
  connect(animator_, &ui::TRadAnimator::slid, this, [this](int kind, double position) {
    // For the restore switch the slide follows the position toward 1; for the backup switch it
    // runs back toward 0, e.g. position 0.25 of a backup switch gives a slide of 0.75.
    head_->SetSlide(kind == kBusyToRestoreMode ? position : 1 - position);
  });
  connect(animator_, &ui::TRadAnimator::runningChanged, this, [this](bool running) {
    // The tray icon animates only while the animator runs.
    if (tray_) tray_->SetAnimated(running);
  });

  timer_ = new QTimer(this);
  timer_->setObjectName(QStringLiteral("AutoBackupTimer"));
  timer_->setInterval(options_.timerIntervalMs);
  connect(timer_, &QTimer::timeout, this, &TMainForm::AutoBackupTimerTimer);
  // The panel's busy state drives the timer and the enabled state of the controls through
  // SetWindowBusy.
  connect(panel_, &ui::TProgressPanel::busyChanged, this, &TMainForm::SetWindowBusy);
  connect(panel_, &ui::TProgressPanel::abortClicked, this, [] {
    // The next progress call answers "stop".
  });
  // backupMode_ starts true, so the backup page shows first and its mode button is disabled.
  ShowModeView();
}

QWidget* TMainForm::Head() const {
  return head_;
}

int TMainForm::HeadX() const {
  return head_->HeadX();
}

void TMainForm::ApplySkin() {
  head_->SetPicture(ui::tSkin::Sprite(ui::tSprite::Head));
  backupPage_->ApplySkin();
  using ui::tSprite;
  modeBackup_->SetPictures(ui::tSkin::Sprite(tSprite::ModeBackup),
                           ui::tSkin::Sprite(tSprite::ModeBackupHover),
                           ui::tSkin::Sprite(tSprite::ModeBackupPressed),
                           ui::tSkin::Sprite(tSprite::ModeBackupDisabled));
  modeRestore_->SetPictures(ui::tSkin::Sprite(tSprite::ModeRestore),
                            ui::tSkin::Sprite(tSprite::ModeRestoreHover),
                            ui::tSkin::Sprite(tSprite::ModeRestorePressed),
                            ui::tSkin::Sprite(tSprite::ModeRestoreDisabled));
  // The caption goes right of the button's picture part.
  for (ui::TSkinButton* button : {modeBackup_, modeRestore_})
    button->SetTextArea(QRect(38, 0, ui::kModeButtonWidth - 38 - 8, ui::kModeButtonHeight));
  optionsButton_->setIcon(QIcon(ui::tSkin::Sprite(tSprite::ButtonOptions)));
  helpButton_->setIcon(QIcon(ui::tSkin::Sprite(tSprite::ButtonHelp)));
  // White on the accent colour; greyed while the button is disabled.
  QIcon backupIcon(ui::tSkin::Tinted(tSprite::CmdSichern, Qt::white));
  backupIcon.addPixmap(ui::tSkin::Tinted(tSprite::CmdSichern, ui::kMutedInk), QIcon::Disabled);
  backupButton_->setIcon(backupIcon);
  panel_->AbortButton()->setIcon(QIcon(ui::tSkin::Sprite(tSprite::CmdAbbrechen)));
  itemSettings_->setIcon(QIcon(ui::tSkin::Sprite(tSprite::MenuSettings)));
  itemUpdate_->setIcon(QIcon(ui::tSkin::Sprite(tSprite::MenuUpdate)));
  itemLog_->setIcon(QIcon(ui::tSkin::Sprite(tSprite::MenuLog)));
  itemHelp_->setIcon(QIcon(ui::tSkin::Sprite(tSprite::MenuHelp)));
  itemUpdateHelp_->setIcon(QIcon(ui::tSkin::Sprite(tSprite::MenuUpdate)));
  itemInfo_->setIcon(QIcon(ui::tSkin::Sprite(tSprite::MenuInfo)));
  UpdateExpertItem();
  ShowFace();
  // Set again after the pictures changed.
  head_->SetParts(knob_, modeBackup_, modeRestore_, optionsButton_, helpButton_);
}

void TMainForm::ShowFace() {
  // While an animation runs, its frames own the knob; the finished signal calls this again
  // afterwards.
  if (animator_->Running()) return;
  knob_->SetPicture(
      ui::tSkin::Sprite(backupMode_ ? ui::tSprite::KnobBackup : ui::tSprite::KnobRestore));
}

// ---- start and end ----

bool TMainForm::FormCreate() {
  // The flags are reset, so a repeated call starts clean.
  destroying_ = false;
  startFailed_ = false;
  const std::string caption = LoadTableText(ui::kTextCaption);
  // The options hook replaces loading the library.
  const int level =
      options_.internetLevel ? options_.internetLevel() : LoadInternetLibrary(kInternetAgent);
  // A failed check does not return at once: the later checks still run, so every failure is shown
  // before the result.
  if (level < kInternetLevelNeeded) {
    ui::TMessageBox::Show(this, caption, LoadTableText(ui::kTextInternetLibrary),
                          kStyleInformationTop);
    startFailed_ = true;
  }
  // The data directory: lock, log, settings keys, temporary files, trees and the worker.
  life_ = options_.makeLife(*host_);
  std::string error;
  // lifeOpen_ stays false both when makeLife returns null and when Open fails.
  lifeOpen_ = life_ && life_->Open(error);
  if (!lifeOpen_) {
    ui::TMessageBox::Show(this, caption, error, kStyleInformationTop);
    startFailed_ = true;
  } else {
    // The tray is handled only with an open life.
    HandhabeTrayIcon();
  }
  // The language is fixed to German before the windows and menus are translated.
  sprache_ = "ger";
  ui::TranslateWindow(this);
  ui::TranslateWindow(optionsMenu_);
  ui::TranslateWindow(helpMenu_);
  modeBackup_->setText(ui::DesktopText(ui::kDtModeBackup));
  modeRestore_->setText(ui::DesktopText(ui::kDtModeRestore));
  // The pictures.
  std::string skinError;
  // Explicit folders from the options replace the skin's own search.
  const bool skin = options_.skinFolders.empty()
                        ? ui::tSkin::Load(skinError)
                        : ui::tSkin::LoadFrom(options_.skinFolders, skinError);
  if (!skin) {
    // The failure goes to the log only when the life opened.
    if (lifeOpen_) tWorker::Log("Skin: " + skinError);
    ui::TMessageBox::Show(this, caption, LoadTableText(ui::kTextPicturesMissing),
                          kStyleInformationTop);
    startFailed_ = true;
  } else {
    ApplySkin();
    if (tray_) HandhabeTrayIcon();  // the tray takes its pictures now
  }
  // False when any of the three checks failed.
  return !startFailed_;
}

bool TMainForm::FormShow() {
  // A failed start closes without the question; the caller ends the program.
  if (startFailed_) {
    closeWithoutAsking_ = true;
    return false;
  }
  // The splash is made without a parent and is closed either at once on failure or after splashMs
  // on success.
  auto* splash = new TSplashForm;
  splash->ShowNow();
  bool mustShow = false;
  bool ok = false;
  try {
    // StartUp may set mustShow to force the window into view even with a minimised start.
    ok = life_->StartUp(mustShow);
  } catch (const std::exception& e) {
    // The exception's text is shown, and ok stays false, so the start fails.
    ShowError(e.what());
  }
  if (!ok) {
    startFailed_ = true;
    closeWithoutAsking_ = true;
    splash->close();
    // started_ is set on failure too, so PUTIRestoreClick no longer returns early on it.
    started_ = true;
    return false;
  }
  backupPage_->SelectRuleSet(2);
  life_->Worker().ShowQuota();
  UpdateStatusLabel();
  RefreshViews();
  // With no rule at all the window must show; BTN_NewClick opens nothing yet.
  if (backupPage_->RuleCount() == 0) {
    BTN_NewClick();
    mustShow = true;
  }
  // The window shows unless the setting asks for a minimised start and nothing forced it into
  // view.
  if (!ReadSetting(kStartMinimieren) || mustShow)
    ShowNormalView();
  else
    QTimer::singleShot(0, this, &TMainForm::WMInitialMinimize);
  // The minimised start is posted to the event loop instead of running inside FormShow.
  splash->CloseAfter(options_.splashMs);
  // The schedule timer runs only after a successful start.
  timer_->start();
  started_ = true;
  return true;
}

void TMainForm::FormDestroy() {
  // Re-entry guard: the destructor calls this again after an explicit call.
  if (destroying_) return;
  destroying_ = true;
  timer_->stop();
  MenusAusblenden();
  if (life_ && lifeOpen_) {
    std::string error;
    // Close is told whether the start failed; the log line below records which of the three
    // endings happened.
    const bool closed = life_->Close(startFailed_, &error);
    tWorker::Log(startFailed_ ? "Programmende nach einem fehlgeschlagenen Start"
                 : closed     ? "Programmende, Indexdatei gesichert"
                              : "Programmende, Indexdatei nicht geschrieben");
    if (!closed) {
      // The error shows without a parent, since the window is going away.
      ui::TMessageBox::Show(nullptr, ui::TableText(ui::kTextCaption), ui::Q(error), kStyleWarning);
    }
  }
  // The life is released before the tray, while host_ still exists for it.
  life_.reset();
  // Cleared, so later UpdateTrayMenu calls see no tray.
  delete tray_;
  tray_ = nullptr;
}

void TMainForm::ShowNormalView() {
  resize(kNormalSize);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // Centring, e.g. on an available area of 1920×1080 at the origin the 900×700 window moves to
    // about (510, 190).
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
  backupMode_ = true;
  ShowModeView();
  showNormal();
  raise();
  activateWindow();
}

// The same placement as ShowNormalView, ending minimised or in the tray instead of shown.
void TMainForm::WMInitialMinimize() {
  resize(kNormalSize);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
  backupMode_ = true;
  ShowModeView();
  Minimise();
}

// ---- closing ----

void TMainForm::KGB_CloseClick() {
  MenusAusblenden();
  closeWithoutAsking_ = false;
  // With "EndeMinIcon" the close button only minimises.
  if (ReadSetting(kEndeMinIcon)) {
    Minimise();
    return;
  }
  CloseOnPurpose();
}

void TMainForm::CloseOnPurpose() {
  // The flag tells closeEvent to skip the minimise check; close() runs closeEvent before
  // returning, so the flag is reset right after.
  closingOnPurpose_ = true;
  close();
  closingOnPurpose_ = false;
}

void TMainForm::closeEvent(QCloseEvent* event) {
  if (!closingOnPurpose_) {
    // The window system's close request: the window's own close button.
    MenusAusblenden();
    closeWithoutAsking_ = false;
    // The window's own close button follows the same "EndeMinIcon" rule as KGB_CloseClick.
    if (ReadSetting(kEndeMinIcon)) {
      event->ignore();
      Minimise();
      return;
    }
  }
  // The question may cancel, which keeps the window open.
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  // FormClose: the window goes; the program ends when its event loop is back.
  event->accept();
  // closed_ and the signal tell the owner that the program should end.
  closed_ = true;
  timer_->stop();
  hide();
  emit closedForGood();
}

bool TMainForm::FormCloseQuery() {
  // Session ends, WMSuicide and a failed start skip the question.
  if (!closeWithoutAsking_) {
    const int answer =
        ui::TMessageBox::Show(this, LoadTableText(ui::kTextCaption),
                              LoadTableText(ui::kTextCloseQuestion), kStyleOkCancelTop);
    if (answer != kIdOk) {
      // A cancelled close clears exitFromTray_, so a later close is not taken as a tray exit.
      exitFromTray_ = false;
      return false;
    }
  }
  // A running backup or restore stops.
  panel_->SetAbortRequested(true);
  return true;
}

void TMainForm::PUTIBeendenClick() {
  // The tray's quit still asks the question but bypasses the minimise rule, because it closes on
  // purpose.
  exitFromTray_ = true;
  MenusAusblenden();
  closeWithoutAsking_ = false;
  CloseOnPurpose();
}

void TMainForm::WMSuicide() {
  // Closes without the question.
  closeWithoutAsking_ = true;
  CloseOnPurpose();
}

void TMainForm::WMQueryEndSession() {
  closeWithoutAsking_ = true;
  CloseOnPurpose();
}

// ---- minimise and restore ----

bool TMainForm::TrayAvailable() const {
  // The options hook replaces Qt's check of the notification area.
  return options_.trayAvailable ? options_.trayAvailable()
                                : QSystemTrayIcon::isSystemTrayAvailable();
}

void TMainForm::Minimise() {
  MenusAusblenden();
  // With a tray icon the window hides completely; otherwise it minimises to the task bar.
  if (tray_)
    hide();  // only the tray icon stays
  else
    showMinimized();
  UpdateTrayMenu();
}

void TMainForm::PUTIRestoreClick() {
  // Ignored before the start has finished and during destruction.
  if (!started_ || destroying_) return;
  MenusAusblenden();
  // show() brings back a hidden window, and showNormal() then undoes any minimised state.
  show();
  showNormal();
  raise();
  activateWindow();
  UpdateTrayMenu();
}

bool TMainForm::WindowHidden() const {
  // Either state counts as hidden for the schedule.
  return !isVisible() || isMinimized();
}

void TMainForm::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) {
    // With a tray icon a minimised window leaves the task bar.
    if (isMinimized() && tray_)
      QTimer::singleShot(0, this, [this] {
        if (isMinimized()) hide();
      });
    UpdateTrayMenu();
  }
}

void TMainForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  UpdateTrayMenu();
}

void TMainForm::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  UpdateTrayMenu();
}

void TMainForm::UpdateTrayMenu() {
  // The tray's restore item is enabled only while the window is hidden or minimised.
  if (tray_) tray_->RestoreItem()->setEnabled(!isVisible() || isMinimized());
}

// ---- busy and the schedule ----

bool TMainForm::Busy() const {
  return animator_->Busy();
}

void TMainForm::SetWindowBusy(bool busy) {
  // A busy panel stops the timer. The timer restarts only after the start, outside a running tick
  // (AutoBackupTimerTimer restarts it itself) and not during destruction.
  if (busy) {
    timer_->stop();
  } else if (started_ && !ticking_ && !destroying_) {
    timer_->start();
  }
  backupButton_->setEnabled(!busy);
  pages_->setEnabled(!busy);
  for (QWidget* part : {static_cast<QWidget*>(pages_), static_cast<QWidget*>(head_)}) {
    if (busy)
      part->setCursor(Qt::WaitCursor);
    else
      part->unsetCursor();
  }
  // Settings, expert mode and update stay unavailable while busy.
  for (QAction* item : {static_cast<QAction*>(itemSettings_), static_cast<QAction*>(itemExpert_),
                        static_cast<QAction*>(itemUpdate_)})
    item->setEnabled(!busy);
}

void TMainForm::AutoBackupTimerTimer() {
  // Skipped while the animation is busy, while a tick is already running, or during destruction.
  if (Busy() || ticking_ || destroying_) return;
  ticking_ = true;
  // The timer is stopped for the tick's duration, so a long tick cannot be entered again by the
  // next timeout.
  timer_->stop();
  try {
    scheduleTick(WindowHidden());
  } catch (const std::exception& e) {
    // The tick is tried again at the next interval.
    tWorker::Log(std::string("Zeitplan: ") + e.what());
  } catch (...) {
    tWorker::Log("Zeitplan: unbekannter Fehler");
  }
  UpdateStatusLabel();
  ticking_ = false;
  // Not restarted while the panel is busy; SetWindowBusy(false) restarts it later.
  if (!destroying_ && !panel_->Busy()) timer_->start();
}

void TMainForm::UpdateStatusLabel() {
  // Shows 0 without an open life.
  const int count = life_ && lifeOpen_ ? life_->Worker().CountVersions() : 0;
  status_->setText(ui::TableText(ui::kTextStoredFiles) + QLatin1Char(' ') + QString::number(count));
}

void TMainForm::RefreshViews() {
  // Without an open life the pages keep what they show.
  if (!life_ || !lifeOpen_) return;
  backupPage_->ShowRules(life_->Roots().rules.get());
  restorePage_->ShowVersions(life_->Roots().versions.get());
}

void TMainForm::KGB_BackupClick() {
  // Ignored while anything is busy or without an open life.
  if (Busy() || panel_->Busy() || !lifeOpen_) return;
  host_->StartBusy(kBusyBackup);
  try {
    life_->Worker().CollectJobs(true);
  } catch (const std::exception& e) {
    ShowError(e.what());
  }
  // The animation and the progress end even after an exception.
  animator_->Finish();
  UpdateStatusLabel();
  host_->ProgressEnd();
  // The current rule set is selected again so the page shows its new state.
  backupPage_->SelectRuleSet(backupPage_->ActiveRuleSet());
  RefreshViews();
}

void TMainForm::BTN_NewClick() {
  // The rule wizard joins the window later. Until then a start without rules only shows the
  // window; rules are added with "quillbank-cli regel-neu".
}

void TMainForm::ShowError(const std::string& text) {
  ui::TMessageBox::Show(this, LoadTableText(ui::kTextCaption), text, kStyleWarning);
}

// ---- modes ----

void TMainForm::BTN_BackupModeClick() {
  SwitchMode(true);
}

void TMainForm::BTN_RestoreModeClick() {
  SwitchMode(false);
}

void TMainForm::KGB_KnopfClick() {
  SwitchMode(!backupMode_);
}

void TMainForm::SwitchMode(bool backup) {
  // Ignored during another switch, while busy, or when the requested mode already shows.
  if (modeSwitching_ || Busy() || backup == backupMode_) return;
  modeSwitching_ = true;
  MenusAusblenden();
  // Kind of a busy animation that was running, or 0 for none; it is started again after the switch
  // animation is queued.
  const int running = animator_->Running() ? animator_->Kind() : 0;
  animator_->Stop();
  animator_->Play(backup ? kBusyToBackupMode : kBusyToRestoreMode);
  backupMode_ = backup;
  ShowModeView();
  if (running != 0) animator_->Start(running);
  // Counts completed switches.
  ++modeSwitches_;
  modeSwitching_ = false;
}

void TMainForm::ShowModeView() {
  // pages_ is always the QStackedWidget made in BuildWindow.
  auto* stack = static_cast<QStackedWidget*>(pages_);
  stack->setCurrentWidget(backupMode_ ? static_cast<QWidget*>(backupPage_) : restorePage_);
  // The restore page's root opens each time the page comes into view.
  if (!backupMode_) restorePage_->ExpandRoot();
  // The button of the mode shown cannot be pressed.
  modeBackup_->setEnabled(!backupMode_);
  modeRestore_->setEnabled(backupMode_);
  // Slide 0 puts the head in backup mode and 1 in restore mode, without animation.
  head_->SetSlide(backupMode_ ? 0 : 1);
  ShowFace();
}

}  // namespace qb::windows
