// The main window's frame on a data folder of the test's own, with the program's real life
// (lock, log, settings, worker): start and failed starts, closing, minimising and the tray,
// the schedule timer, the mode switch, the busy flag, the menus.

#include <sys/stat.h>
#include <utime.h>

#include <QDesktopServices>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QToolButton>
#include <QWindow>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "engine/worker.h"
#include "shell/core/message_box.h"
#include "shell/core/settings.h"
#include "shell/windows/backup_page.h"
#include "shell/windows/info_form.h"
#include "shell/windows/main_form.h"
#include "shell/windows/program_version.h"
#include "shell/windows/restore_page.h"
#include "support/desktop_installation.h"
#include "support/worker_fixture.h"
#include "ui/busy_animator.h"
#include "ui/desktop_texts.h"
#include "ui/keyed_controls.h"
#include "ui/message_box.h"
#include "ui/progress_panel.h"
#include "ui/qt_host.h"
#include "ui/quota_panel.h"
#include "ui/skin_button.h"
#include "ui/tile_image.h"
#include "ui/tray_icon.h"

using namespace qb;
using namespace qb::ui;
using namespace qb::windows;
using qb::test::DesktopInstallation;

namespace {

// Settings that MakeForm turns into tMainFormOptions. The defaults give a form with no tray, a
// one-minute timer, the built skin folder, internet level 3 and no splash. Tests override single
// fields with designated initialisers, such as {.tray = true}, and leave the others at these
// values.
struct tFormSettings {
  bool tray = false;
  // StartShowsTheWindow expects this interval of 60000 ms on the auto-backup timer.
  // TimerNeverOverlapsAndSurvivesAFailingTick sets 1 so that ticks come as fast as the form
  // allows.
  int timerMs = 60000;
  std::vector<std::string> skin = {QUILLBANK_SKIN_DIR};
  // This is the value the form's internetLevel callback returns.
  // FailedStartWithoutTheInternetLibrary sets 0, which makes FormCreate fail.
  int internetLevel = 3;
  // At 0 the tests have no splash to wait for. VersionLabelsAndTheSplash sets 50 to watch the
  // splash close by itself.
  int splashMs = 0;
};

// True when any box recorded so far has a text containing part as a substring. Order and count are
// not checked, and the record holds only this test's boxes because init clears it.
bool WasAsked(const std::string& part) {
  for (const TMessageBox::tAsked& asked : TMessageBox::Asked())
    if (asked.text.find(part) != std::string::npos) return true;
  return false;
}

// A failed stat gives 0, so a missing file reads as time 0 instead of an error.
// FailedStartWithoutPictures compares the result with the time it set by hand.
std::time_t ModificationTime(const std::string& path) {
  struct stat facts {};
  return stat(path.c_str(), &facts) == 0 ? facts.st_mtime : 0;
}

}  // namespace

// Each private slot is one Qt Test case. init and cleanup run around every case, so each case gets
// a fresh installation, an empty answer queue and its own file URL handler.
class MainFormTest : public QObject {
  Q_OBJECT

 public slots:
  // The desktop's handler of opened files (help pages, the log).
  void OpenUrl(const QUrl& url) { opened_.push_back(url); }

 private slots:
  void init();
  void cleanup();

  void StartShowsTheWindow();
  void StartWithoutRulesShowsTheWindowEvenWhenMinimising();
  void StartMinimisedGoesToTheTaskbarOrTheTray_data();
  void StartMinimisedGoesToTheTaskbarOrTheTray();
  void FailedStartWithoutPictures_data();
  void FailedStartWithoutPictures();
  void FailedStartWithoutTheInternetLibrary();
  void DataFolderNotSetUpEndsTheStart();
  void CloseButtonMinimisesOrAsks_data();
  void CloseButtonMinimisesOrAsks();
  void TrayQuitAsksAndRefusalClearsTheExit();
  void SuicideAndSessionEndCloseWithoutAsking();
  void TrayRestoreOnlyWhileHiddenAndAfterStart();
  void TrayAnimatesWhileTheKnobTurns();
  void TimerNeverOverlapsAndSurvivesAFailingTick();
  void TimerTellsWhetherTheWindowIsHidden();
  void ModeSwitchIsIgnoredWhileSwitching();
  void BusyFlagIgnoresEveryCommand();
  void ProgressMakesTheWindowBusy();
  void MenusOpenCloseAndAct();
  void AutostartEntryFollowsTheSetting();
  void VersionLabelsAndTheSplash();

 private:
  // Builds a form without starting it, so a test can call FormCreate and FormShow itself and see
  // which step fails. The new form replaces any form the test made before.
  TMainForm& MakeForm(const tFormSettings& settings = {});
  // A started form on a set-up installation with one rule and two stored files.
  TMainForm& StartedForm(const tFormSettings& settings = {});

  // The test's own data folder. It is entered before any form exists and is dropped only after the
  // form.
  std::unique_ptr<DesktopInstallation> installation_;
  std::unique_ptr<TMainForm> form_;
  // Every file URL the desktop handler received, in the order they were opened.
  QList<QUrl> opened_;
};

void MainFormTest::init() {
  // Message boxes answer from the queue instead of waiting for a user. Emptying the queue and the
  // record of asked boxes keeps one case's boxes out of the next.
  TMessageBox::SetUnattended(true);
  TMessageBox::ClearAnswers();
  TMessageBox::ClearAsked();
  opened_.clear();
  installation_ = std::make_unique<DesktopInstallation>();
  installation_->Enter();
  // File URLs reach OpenUrl instead of a real desktop, so help pages and the log can be checked
  // without opening anything.
  QDesktopServices::setUrlHandler("file", this, "OpenUrl");
}

void MainFormTest::cleanup() {
  // FormDestroy runs the form's shutdown while the installation still exists. The installation is
  // reset only after the form is gone.
  if (form_) form_->FormDestroy();
  form_.reset();
  installation_.reset();
  QDesktopServices::unsetUrlHandler("file");
  // An answer still queued means the test expected a question that never came. The check fails the
  // case here, before the queue is emptied for the next one.
  QVERIFY2(TMessageBox::PendingAnswers() == 0, "an answer the test expected was not asked for");
  TMessageBox::ClearAnswers();
}

TMainForm& MainFormTest::MakeForm(const tFormSettings& settings) {
  tMainFormOptions options;
  options.splashMs = settings.splashMs;
  options.timerIntervalMs = settings.timerMs;
  options.skinFolders = settings.skin;
  // The values are copied into locals and captured by value, so the callbacks do not refer back to
  // settings, a reference that may be gone once the form asks.
  const bool tray = settings.tray;
  options.trayAvailable = [tray] { return tray; };
  const int level = settings.internetLevel;
  options.internetLevel = [level] { return level; };
  // AutostartEntryFollowsTheSetting looks for this program path and "--home" in the autostart
  // entry's Exec line.
  options.autostartCommand = {"/usr/bin/quillbank", "--home", installation_->DataDir()};
  form_ = std::make_unique<TMainForm>(std::move(options));
  return *form_;
}

TMainForm& MainFormTest::StartedForm(const tFormSettings& settings) {
  // One rule in rule set 2 and two stored files. StartShowsTheWindow reads back set 2, one rule
  // and a file count of 2.
  installation_->SetUp({{2, "/home/anna/*.txt"}}, {"/home/anna/a.txt", "/home/anna/b.txt"});
  TMainForm& form = MakeForm(settings);
  // QVERIFY cannot be used here because it expands to a bare return, which does not fit a function
  // that returns a reference. A failed start throws instead, and the exception fails the case.
  if (!form.FormCreate() || !form.FormShow()) throw std::runtime_error("the start failed");
  return form;
}

void MainFormTest::StartShowsTheWindow() {
  TMainForm& form = StartedForm();
  QVERIFY(form.Started());
  QVERIFY(!form.StartFailed());
  QVERIFY(form.isVisible());
  QVERIFY(!form.isMinimized());
  QVERIFY(form.BackupMode());
  QCOMPARE(form.windowTitle(), QString("Orvane Quillbank"));
  QCOMPARE(form.StatusLabel()->text(), QString("Anzahl gesicherter Dateien: 2"));
  QCOMPARE(form.BackupPage()->ActiveRuleSet(), 2);
  QCOMPARE(form.BackupPage()->RuleCount(), 1);
  QCOMPARE(form.RestorePage()->FileCount(), 2);
  QVERIFY(form.AutoBackupTimer()->isActive());
  QCOMPARE(form.AutoBackupTimer()->interval(), 60000);
  // The head is placed 314 pixels left of its middle. For a head 800 wide, HeadX is 400 - 314 =
  // 86.
  QCOMPARE(form.HeadX(), form.Head()->width() / 2 - 314);
  // The mode shown cannot be chosen again; the knob shows its face.
  QVERIFY(!form.BackupModeButton()->isEnabled());
  QVERIFY(form.RestoreModeButton()->isEnabled());
  QVERIFY(!form.Knob()->Picture().isNull());
  QCOMPARE(form.BackupModeButton()->text(), QString("Sichern"));
  QCOMPARE(form.BackupButton()->text(), QString("Jetzt sichern"));
  QCOMPARE(form.ProgressPanel()->Mode(), 0);
  // A normal start shows no message box at all.
  QVERIFY(TMessageBox::Asked().empty());
}

void MainFormTest::StartWithoutRulesShowsTheWindowEvenWhenMinimising() {
  // SetUp with no arguments leaves no rules. The start-minimised setting is then overruled, and
  // the window stays shown.
  installation_->SetUp();
  WriteSetting(kStartMinimieren, true);
  TMainForm& form = MakeForm();
  QVERIFY(form.FormCreate());
  QVERIFY(form.FormShow());
  // qWait(0) runs the event loop once, so a minimise queued during the start would already have
  // happened before the checks.
  QTest::qWait(0);
  QVERIFY(form.isVisible());
  QVERIFY(!form.isMinimized());
  QCOMPARE(form.BackupPage()->RuleCount(), 0);
}

void MainFormTest::StartMinimisedGoesToTheTaskbarOrTheTray_data() {
  QTest::addColumn<bool>("tray");
  QTest::newRow("taskbar") << false;
  QTest::newRow("tray") << true;
}

void MainFormTest::StartMinimisedGoesToTheTaskbarOrTheTray() {
  QFETCH(bool, tray);
  installation_->SetUp({{1, "/home/anna/*.*"}});
  WriteSetting(kStartMinimieren, true);
  TMainForm& form = MakeForm({.tray = tray});
  QVERIFY(form.FormCreate());
  QVERIFY(form.FormShow());
  // The form makes a tray icon only when its trayAvailable callback says a tray exists.
  QCOMPARE(form.TrayIcon() != nullptr, tray);
  // The window minimises once the start is over (the event loop runs again).
  if (tray) {
    // Hiding to the tray gives no state to poll until it happens. A short wait lets the queued
    // hide run before the check.
    QTest::qWait(10);
    QVERIFY(!form.isVisible());
  } else {
    QTRY_VERIFY(form.isMinimized());
  }
  // WindowHidden holds both when the window is minimised to the taskbar and when it is hidden in
  // the tray.
  QVERIFY(form.WindowHidden());
  QVERIFY(form.Started());
}

// Three ways the first picture file can fail: absent, replaced by bytes that are not zlib data, or
// cut short. The second picture file is always copied intact.
void MainFormTest::FailedStartWithoutPictures_data() {
  QTest::addColumn<QString>("damage");
  QTest::newRow("missing") << "missing";
  QTest::newRow("not zlib") << "garbage";
  QTest::newRow("cut short") << "cut";
}

void MainFormTest::FailedStartWithoutPictures() {
  QFETCH(QString, damage);
  installation_->SetUp({{2, "/home/anna/*.txt"}});
  const std::string index = installation_->IndexFile();
  // The index file's time is set far in the past. Any write during the failed start would move it,
  // and the final comparison would fail.
  const utimbuf old{1000000000, 1000000000};
  QCOMPARE(utime(index.c_str(), &old), 0);
  const std::string skin = installation_->Tree().MakeFolder("skin");
  std::filesystem::copy_file(std::string(QUILLBANK_SKIN_DIR) + "/qbp2.cpd", skin + "/qbp2.cpd");
  if (damage == "garbage") {
    std::ofstream(skin + "/qbp1.cpd", std::ios::binary) << "kein Bild";
  } else if (damage == "cut") {
    std::filesystem::copy_file(std::string(QUILLBANK_SKIN_DIR) + "/qbp1.cpd", skin + "/qbp1.cpd");
    // Truncating the copy to 3000 bytes leaves a file that exists but cannot be read whole.
    std::filesystem::resize_file(skin + "/qbp1.cpd", 3000);
  }
  // The form gets only this damaged folder, not the built skin folder.
  TMainForm& form = MakeForm({.skin = {skin}});
  QVERIFY(!form.FormCreate());
  QVERIFY(form.StartFailed());
  // The failed start shows exactly one box, an information box with the pictures-missing text.
  QCOMPARE(TMessageBox::Asked().size(), size_t(1));
  QCOMPARE(TMessageBox::Asked()[0].caption, std::string("Orvane Quillbank"));
  QCOMPARE(TMessageBox::Asked()[0].text, LoadTableText(kTextPicturesMissing));
  QCOMPARE(TMessageBox::Asked()[0].style, kStyleInformationTop);
  // After FormCreate has failed, FormShow refuses as well and the window never appears.
  QVERIFY(!form.FormShow());
  QVERIFY(!form.isVisible());
  form.FormDestroy();
  // The index was not written (the trees in memory are empty: written, they would have
  // replaced the stored ones).
  QCOMPARE(ModificationTime(index), std::time_t{1000000000});
  // The log's closing line is checked after FormDestroy, which ran the end of the program.
  QVERIFY(test::HasLine(test::ProgramLogLines(installation_->DataDir()),
                        "Programmende nach einem fehlgeschlagenen Start"));
}

void MainFormTest::FailedStartWithoutTheInternetLibrary() {
  installation_->SetUp({{2, "/home/anna/*.txt"}});
  TMainForm& form = MakeForm({.internetLevel = 0});
  QVERIFY(!form.FormCreate());
  // The failure message names the library the internet level reports as missing.
  QVERIFY(WasAsked("WinINET.DLL"));
  QVERIFY(!form.FormShow());
}

void MainFormTest::DataFolderNotSetUpEndsTheStart() {
  // Without SetUp the data folder is not set up. FormCreate still succeeds, and FormShow then ends
  // the start.
  TMainForm& form = MakeForm();
  QVERIFY(form.FormCreate());
  QVERIFY(!form.FormShow());
  QVERIFY(form.StartFailed());
  QVERIFY(WasAsked("quillbank-cli einrichten"));
  // The message names the data folder and the command line program's setup step.
  QVERIFY(WasAsked(installation_->DataDir()));
  form.FormDestroy();
  // An ended start writes no index file.
  QVERIFY(!std::filesystem::exists(installation_->IndexFile()));
}

// Rows: with the close-minimises setting, the close button minimises to the taskbar or hides to
// the tray without asking. Without it a question comes: OK closes and hides the window, Cancel
// keeps it open.
void MainFormTest::CloseButtonMinimisesOrAsks_data() {
  QTest::addColumn<bool>("endeMinIcon");
  QTest::addColumn<bool>("tray");
  QTest::addColumn<int>("answer");  // to the close question, 0: not asked
  QTest::addColumn<bool>("closed");
  QTest::addColumn<bool>("minimised");
  QTest::addColumn<bool>("hidden");
  QTest::newRow("minimise to the taskbar") << true << false << 0 << false << true << false;
  QTest::newRow("minimise to the tray") << true << true << 0 << false << false << true;
  QTest::newRow("close, OK") << false << false << kIdOk << true << false << true;
  QTest::newRow("close, Cancel") << false << true << kIdCancel << false << false << false;
}

void MainFormTest::CloseButtonMinimisesOrAsks() {
  QFETCH(bool, endeMinIcon);
  QFETCH(bool, tray);
  QFETCH(int, answer);
  QFETCH(bool, closed);
  QFETCH(bool, minimised);
  QFETCH(bool, hidden);
  installation_->SetUp({{2, "/home/anna/*.txt"}});
  WriteSetting(kEndeMinIcon, endeMinIcon);
  TMainForm& form = MakeForm({.tray = tray});
  QVERIFY(form.FormCreate());
  QVERIFY(form.FormShow());
  QSignalSpy gone(&form, &TMainForm::closedForGood);
  // The answer must be queued before the close, because the question is asked while the close
  // request is handled.
  if (answer != 0) TMessageBox::QueueAnswer(answer);
  // The window's own close button (the window system's close request).
  form.windowHandle()->close();
  // Lets the close request and anything it queues run before the checks.
  QTest::qWait(0);
  // Only the rows that queue an answer expect exactly one question.
  QCOMPARE(TMessageBox::Asked().size(), size_t(answer != 0 ? 1 : 0));
  if (answer != 0) {
    QCOMPARE(TMessageBox::Asked()[0].text, LoadTableText(kTextCloseQuestion));
    QCOMPARE(TMessageBox::Asked()[0].style, kStyleOkCancelTop);
  }
  QCOMPARE(form.Closed(), closed);
  // closedForGood is emitted exactly once, and only when the window really closes.
  QCOMPARE(gone.count(), closed ? 1 : 0);
  QCOMPARE(form.isMinimized(), minimised);
  QCOMPARE(!form.isVisible(), hidden);
  // A confirmed close stops what runs.
  QCOMPARE(form.ProgressPanel()->AbortRequested(), closed);
  // The window's close command behaves the same.
  if (!closed && endeMinIcon) {
    // The window is restored first, so the close command acts on a shown window, just as the
    // button did.
    form.PUTIRestoreClick();
    form.KGB_CloseClick();
    QVERIFY(form.WindowHidden());
    QVERIFY(!form.Closed());
  }
}

void MainFormTest::TrayQuitAsksAndRefusalClearsTheExit() {
  TMainForm& form = StartedForm({.tray = true});
  // Cancel refuses the first tray quit, and refusing also clears the exit-from-tray flag. OK then
  // quits on the second try.
  TMessageBox::QueueAnswer(kIdCancel);
  form.TrayIcon()->QuitItem()->trigger();
  QVERIFY(!form.Closed());
  QVERIFY(!form.ExitFromTray());
  TMessageBox::QueueAnswer(kIdOk);
  form.TrayIcon()->QuitItem()->trigger();
  QVERIFY(form.Closed());
  QVERIFY(form.ExitFromTray());
  QVERIFY(form.Host().AbortRequested());  // running operations stop
  // The form asked both times: a refused quit does not skip the question next time.
  QCOMPARE(TMessageBox::Asked().size(), size_t(2));
}

void MainFormTest::SuicideAndSessionEndCloseWithoutAsking() {
  // Way 0 is the suicide message, way 1 is the session end. Both are checked in one case, so each
  // loop builds its own form and installation.
  for (int way = 0; way < 2; ++way) {
    TMainForm& form = StartedForm();
    if (way == 0)
      form.WMSuicide();  // "-suicide" of another start
    else
      form.WMQueryEndSession();  // the session manager's commitDataRequest
    QVERIFY(form.Closed());
    QVERIFY(TMessageBox::Asked().empty());
    // init runs only once per case, so the form and installation are rebuilt by hand for the
    // second way.
    form.FormDestroy();
    form_.reset();
    installation_ = std::make_unique<DesktopInstallation>();
    installation_->Enter();
  }
}

void MainFormTest::TrayRestoreOnlyWhileHiddenAndAfterStart() {
  installation_->SetUp({{2, "/home/anna/*.txt"}});
  TMainForm& form = MakeForm({.tray = true});
  QVERIFY(form.FormCreate());
  // Before the start a restore is refused.
  form.WMRestore();
  QVERIFY(!form.isVisible());
  QVERIFY(form.FormShow());
  QAction* restore = form.TrayIcon()->RestoreItem();
  // While the window is shown there is nothing to restore, so the tray's restore item is disabled.
  // It is enabled only while the window is hidden.
  QVERIFY(!restore->isEnabled());
  form.Minimise();
  QVERIFY(!form.isVisible());
  QVERIFY(restore->isEnabled());
  form.WMRestore();
  QVERIFY(form.isVisible());
  QVERIFY(!restore->isEnabled());
  QCOMPARE(form.TrayIcon()->Icon()->toolTip(), QString("Orvane Quillbank"));
  QCOMPARE(form.TrayIcon()->QuitItem()->text(), QString("Beenden"));
  QCOMPARE(restore->text(), QString("Wiederherstellen"));
}

void MainFormTest::TrayAnimatesWhileTheKnobTurns() {
  TMainForm& form = StartedForm({.tray = true});
  QVERIFY(!form.TrayIcon()->Animated());
  form.Host().StartBusy(kBusyBackup);
  QVERIFY(form.TrayIcon()->Animated());
  // At 150 ms per frame, QTRY_VERIFY's default timeout leaves time for many frame changes.
  QCOMPARE(TTrayIcon::kFrameTimeMs, 150);
  const int first = form.TrayIcon()->FrameIndex();
  QTRY_VERIFY(form.TrayIcon()->FrameIndex() != first);
  // Stopping the knob's animator also stops the tray icon's animation.
  form.Animator()->Stop();
  QVERIFY(!form.TrayIcon()->Animated());
}

void MainFormTest::TimerNeverOverlapsAndSurvivesAFailingTick() {
  TMainForm& form = StartedForm({.timerMs = 1});
  int ticks = 0;
  int depth = 0;
  int deepest = 0;
  bool timerRanDuringTick = false;
  // The schedule tick is replaced, so the test can count nesting and watch the timer during each
  // tick.
  form.scheduleTick = [&](bool) {
    ++ticks;
    ++depth;
    deepest = std::max(deepest, depth);
    // Records whether the timer was still running during any tick. The form is expected to stop it
    // while a tick runs.
    timerRanDuringTick = timerRanDuringTick || form.AutoBackupTimer()->isActive();
    // The destructor lowers depth on every way out, including the exception thrown by the first
    // tick.
    struct tLeave {
      int& depth;
      ~tLeave() { --depth; }
    } leave{depth};
    // The first tick fails, to show the timer keeps going after a tick that throws.
    if (ticks == 1) throw std::runtime_error("der Server antwortet nicht");
    // A tick that takes a while and lets events run meanwhile, as the worker does.
    for (int i = 0; i < 20; ++i) {
      QTest::qWait(2);
      form.Host().ProcessMessages();
    }
  };
  // At least four ticks means at least three came after the failing one.
  QTRY_VERIFY(ticks >= 4);
  // A depth of 1 means no tick ever ran inside another.
  QCOMPARE(deepest, 1);
  QVERIFY(!timerRanDuringTick);
  QVERIFY(form.AutoBackupTimer()->isActive());
}

void MainFormTest::TimerTellsWhetherTheWindowIsHidden() {
  TMainForm& form = StartedForm();
  QList<bool> hidden;
  form.scheduleTick = [&hidden](bool windowHidden) { hidden.push_back(windowHidden); };
  // The checks in order: shown gives false, minimised gives true, and restored then hidden with
  // hide() gives true again.
  form.AutoBackupTimerTimer();
  form.Minimise();
  form.AutoBackupTimerTimer();
  form.WMRestore();
  form.hide();
  form.AutoBackupTimerTimer();
  QCOMPARE(hidden, (QList<bool>{false, true, true}));
  // The real tick: nothing due, and the count stays.
  form.scheduleTick = [&form](bool windowHidden) {
    // The worker's real monitor tick. With nothing due, the status count stays at 2.
    form.Life()->Worker().MonitorTick(windowHidden);
  };
  form.AutoBackupTimerTimer();
  QCOMPARE(form.StatusLabel()->text(), QString("Anzahl gesicherter Dateien: 2"));
}

void MainFormTest::ModeSwitchIsIgnoredWhileSwitching() {
  TMainForm& form = StartedForm();
  // A frame interval of 1 ms keeps the switch short but still spreads it over several frames.
  form.Animator()->SetFrameInterval(1);
  int frames = 0;
  bool switchingSeen = false;
  // Every frame of the switch tries three commands that would change the mode. Each must be
  // ignored.
  connect(form.Animator(), &TRadAnimator::frameShown, this, [&] {
    ++frames;
    switchingSeen = switchingSeen || form.ModeSwitching();
    // Clicks during the switch: every one ignored.
    form.BTN_BackupModeClick();
    form.KGB_KnopfClick();
    form.BTN_RestoreModeClick();
  });
  // The checks right after the click show the whole switch has run by the time mouseClick returns.
  QTest::mouseClick(form.RestoreModeButton(), Qt::LeftButton);
  QVERIFY(frames > 1);
  QVERIFY(switchingSeen);
  QCOMPARE(form.ModeSwitches(), 1);
  QVERIFY(!form.BackupMode());
  QVERIFY(!form.ModeSwitching());
  QVERIFY(form.BackupModeButton()->isEnabled());
  QVERIFY(!form.RestoreModeButton()->isEnabled());
  // The knob toggles back.
  disconnect(form.Animator(), &TRadAnimator::frameShown, this, nullptr);
  // Point (35, 35) lies inside the knob's circle. Point (1, 1) in the corner lies outside it.
  QTest::mouseClick(form.Knob(), Qt::LeftButton, {}, QPoint(35, 35));
  QCOMPARE(form.ModeSwitches(), 2);
  QVERIFY(form.BackupMode());
  // A click outside the knob's circle is no click.
  QTest::mouseClick(form.Knob(), Qt::LeftButton, {}, QPoint(1, 1));
  QCOMPARE(form.ModeSwitches(), 2);
}

void MainFormTest::BusyFlagIgnoresEveryCommand() {
  TMainForm& form = StartedForm();
  int ticks = 0;
  form.scheduleTick = [&ticks](bool) { ++ticks; };
  bool ran = false;
  // The single shot runs inside the host's ProcessMessages below, where the form counts as busy.
  QTimer::singleShot(0, this, [&] {
    ran = true;
    QVERIFY(form.Busy());
    form.BTN_RestoreModeClick();
    form.KGB_KnopfClick();
    form.ShowOptionsMenu();
    form.ShowHelpMenu();
    form.AutoBackupTimerTimer();
    form.KGB_BackupClick();  // would enter the worker from inside a call into the host
    form.ExpertItem()->trigger();
  });
  // The expert setting is read before the pump, so the test can show that triggering the item
  // changed nothing.
  const bool expert = ReadSetting(kErwModus);
  form.Host().ProcessMessages();
  QVERIFY(ran);
  QVERIFY(form.BackupMode());
  QCOMPARE(form.ModeSwitches(), 0);
  QVERIFY(!form.OptionsMenu()->isVisible());
  QVERIFY(!form.HelpMenu()->isVisible());
  QCOMPARE(ticks, 0);
  QCOMPARE(ReadSetting(kErwModus), expert);
  QCOMPARE(form.ProgressPanel()->Mode(), 0);
  // Outside the pump the same commands work.
  form.AutoBackupTimerTimer();
  QCOMPARE(ticks, 1);
}

void MainFormTest::ProgressMakesTheWindowBusy() {
  TMainForm& form = StartedForm();
  QVERIFY(form.AutoBackupTimer()->isActive());
  // A progress report stops the timer, disables the backup controls, sets the wait cursor and
  // shows the abort button. ProgressEnd undoes all of it except the abort button, which is not
  // checked.
  form.Host().ProgressOne("Verbinden", 0.5);
  QVERIFY(!form.AutoBackupTimer()->isActive());
  QVERIFY(!form.BackupButton()->isEnabled());
  QVERIFY(!form.BackupPage()->isEnabled());
  QCOMPARE(form.BackupPage()->cursor().shape(), Qt::WaitCursor);
  QVERIFY(!form.ExpertItem()->isEnabled());
  QVERIFY(form.ProgressPanel()->AbortButton()->isVisible());
  form.Host().ProgressEnd();
  QVERIFY(form.AutoBackupTimer()->isActive());
  QVERIFY(form.BackupButton()->isEnabled());
  QVERIFY(form.BackupPage()->isEnabled());
  QCOMPARE(form.BackupPage()->cursor().shape(), Qt::ArrowCursor);
}

void MainFormTest::MenusOpenCloseAndAct() {
  TMainForm& form = StartedForm();
  // A second press closes the menu.
  form.ShowOptionsMenu();
  QVERIFY(form.OptionsMenu()->isVisible());
  form.ShowOptionsMenu();
  QVERIFY(!form.OptionsMenu()->isVisible());
  form.ShowOptionsMenu();
  form.ShowHelpMenu();  // one menu at a time
  QVERIFY(!form.OptionsMenu()->isVisible());
  QVERIFY(form.HelpMenu()->isVisible());
  // MenusAusblenden hides whichever menu is open.
  form.MenusAusblenden();
  QVERIFY(!form.HelpMenu()->isVisible());
  QStringList items;
  for (QAction* action : form.OptionsMenu()->actions())
    if (!action->isSeparator()) items.push_back(action->text());
  for (QAction* action : form.HelpMenu()->actions())
    if (!action->isSeparator()) items.push_back(action->text());
  // Options items come first, then help items, in menu order. Separators are skipped.
  QCOMPARE(items, (QStringList{"Einstellungen...", "Erweiterter Modus", "Update durchführen",
                               "Protokoll anzeigen", "Orvane Quillbank-Hilfe", "Update", "Info"}));
  // "Erweiterter Modus" toggles the setting and its picture.
  const bool before = ReadSetting(kErwModus);
  // The icon's cacheKey changes when the item gets a new picture, so a differing key shows the
  // picture changed.
  const qint64 picture = form.ExpertItem()->icon().cacheKey();
  form.ExpertItem()->trigger();
  QCOMPARE(ReadSetting(kErwModus), !before);
  QVERIFY(form.ExpertItem()->icon().cacheKey() != picture);
  form.ExpertItem()->trigger();
  QCOMPARE(ReadSetting(kErwModus), before);
  // Help pages and the log open with the desktop.
  form.HelpMenu()->actions().first()->trigger();
  QCOMPARE(opened_.size(), 1);
  // The first help item opens help page 1 and the second opens page 4. Both files must exist.
  QVERIFY2(opened_[0].toLocalFile().endsWith("/help/hilfe-1.html"),
           qPrintable(opened_[0].toString()));
  QVERIFY(QFileInfo::exists(opened_[0].toLocalFile()));
  form.HelpMenu()->actions().at(1)->trigger();
  QVERIFY(opened_.last().toLocalFile().endsWith("/help/hilfe-4.html"));
  QVERIFY(QFileInfo::exists(opened_.last().toLocalFile()));
  // The last options item opens the log file in the data folder.
  form.OptionsMenu()->actions().last()->trigger();
  QCOMPARE(opened_.last().toLocalFile(), Q(installation_->DataDir() + "/logfile.txt"));
  // The settings dialog follows later: a message says how meanwhile.
  TMessageBox::QueueAnswer(kIdOk);
  form.OptionsMenu()->actions().first()->trigger();
  QVERIFY(WasAsked("quillbank-cli einstellung"));
  // Info.
  form.HelpMenu()->actions().last()->trigger();
  QVERIFY(form.InfoForm() && form.InfoForm()->isVisible());
  // The info window shows the same text VersionLabel builds from the program's version.
  QCOMPARE(form.InfoForm()->VersionLabel()->text(), Q(VersionLabel(ProgramVersion())));
}

void MainFormTest::AutostartEntryFollowsTheSetting() {
  installation_->SetUp({{2, "/home/anna/*.txt"}});
  WriteSetting(kStartAuto, true);
  TMainForm& form = MakeForm();
  QVERIFY(form.FormCreate());
  // Where the settings place the autostart entry. The rfind from position 0 checks that the path
  // starts with the test's autostart folder.
  const std::string entry = Settings().AutostartFile("Orvane Quillbank");
  QVERIFY(entry.rfind(installation_->AutostartFolder(), 0) == 0);
  const std::string text = test::ReadWholeFile(entry);
  QVERIFY2(text.find("Exec=/usr/bin/quillbank --home") != std::string::npos, text.c_str());
  WriteSetting(kStartAuto, false);
  // HandhabeTrayIcon reads the setting again and removes the entry once autostart is off.
  form.HandhabeTrayIcon();
  QVERIFY(!std::filesystem::exists(entry));
}

void MainFormTest::VersionLabelsAndTheSplash() {
  // Major, then minor and release digits joined, then two spaces and the build: {3, 1, 2, 7} gives
  // "Version 3.12  (Build 7)".
  QCOMPARE(VersionLabel({3, 0, 0, 620}), std::string("Version 3.00  (Build 620)"));
  QCOMPARE(VersionLabel({3, 1, 2, 7}), std::string("Version 3.12  (Build 7)"));
  QCOMPARE(VersionLabel({0, 0, 0, 0}), std::string("Version 0.00  (Build 0)"));
  // The splash goes by itself once its time is over.
  installation_->SetUp({{2, "/home/anna/*.txt"}});
  TMainForm& form = MakeForm({.splashMs = 50});
  QVERIFY(form.FormCreate());
  QVERIFY(form.FormShow());
  // Counts visible top-level widgets named as the splash. Exactly one should show right after
  // FormShow.
  const auto splashes = [] {
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (widget->objectName() == "TSplashForm" && widget->isVisible()) ++count;
    return count;
  };
  QCOMPARE(splashes(), 1);
  // QTRY_COMPARE waits up to its default timeout, which is well beyond the 50 ms splash.
  QTRY_COMPARE(splashes(), 0);
}

// QTEST_MAIN makes the application and runs every private slot, with init and cleanup around each.
QTEST_MAIN(MainFormTest)
#include "main_form_qtest.moc"
