// The main window against the real WebDAV server (the Apache of scripts/http-servers.sh), on
// an installation set up with "quillbank-cli einrichten": a backup started with the button
// shows its progress and the server's quota, the abort button stops a run at the next
// progress call, and the events keep running throughout the backup of a 200 MB file.

#include <stdlib.h>

#include <QtTest>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "engine/worker.h"
#include "shell/core/log.h"
#include "shell/core/paths.h"
#include "shell/core/settings.h"
#include "shell/windows/main_form.h"
#include "support/cli_installation.h"
#include "support/http_servers.h"
#include "support/temp_tree.h"
#include "ui/graphic_progress_bar.h"
#include "ui/keyed_controls.h"
#include "ui/message_box.h"
#include "ui/progress_panel.h"
#include "ui/qt_host.h"
#include "ui/qt_text.h"
#include "ui/quota_panel.h"

using namespace qb;
using namespace qb::ui;
using namespace qb::windows;

namespace {

using tClock = std::chrono::steady_clock;

// Files below the server space that are stored objects.
int StoredObjects(const std::string& folder) {
  int count = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && name.rfind("kt", 0) == 0 && name.size() > 6 &&
        name.substr(name.size() - 4) == ".swf")
      ++count;
  }
  return count;
}

}  // namespace

class WebDavBackupTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void BackupShowsProgressAndTheServersQuota();
  void AbortButtonStopsTheRun();
  void EventsRunThroughoutA200MbBackup();

 private:
  // A set-up installation with a rule "sofort" on the folder "home" and the window started
  // on it.
  TMainForm& Start();

  std::unique_ptr<test::ServerSpace> space_;
  std::unique_ptr<test::CliInstallation> installation_;
  std::unique_ptr<TMainForm> form_;
  std::string home_;
};

void WebDavBackupTest::init() {
  TMessageBox::SetUnattended(true);
  TMessageBox::ClearAsked();
  const std::string name = QTest::currentTestFunction();
  space_ = std::make_unique<test::ServerSpace>("gui_" + name.substr(0, 12));
  // 10 GB of space of which 1 GB is taken, 100 GB of traffic a month.
  space_->SetQuotaAnswer("10737418240,1073741824,107374182400,0");
  installation_ = std::make_unique<test::CliInstallation>(*space_);
  installation_->SetUp("fenster");
  home_ = installation_->Tree().MakeFolder("home");
}

void WebDavBackupTest::cleanup() {
  if (form_) form_->FormDestroy();
  form_.reset();
  InstallLog(nullptr);
  Settings().SetRegistryFile("");
  SetProgramDir("");
  installation_.reset();
  space_.reset();
}

TMainForm& WebDavBackupTest::Start() {
  const test::ProgramResult rule = installation_->Run({"regel-neu", "--art", "sofort", home_});
  if (rule.exitCode != 0) throw std::runtime_error("regel-neu: " + rule.err);
  SetProgramDir(installation_->Tree().Path("data"));
  Settings().SetRegistryFile(installation_->Tree().Path("registry.reg"));
  Settings().SetAutostartFolder(installation_->Tree().MakeFolder("autostart"));
  RegSetKeys(kProgramRegKey, kProgramRegKey);
  WriteSetting(kStartMinimieren, false);
  WriteSetting(kStartAuto, false);
  tMainFormOptions options;
  options.splashMs = 0;
  options.timerIntervalMs = 3600000;  // no scheduled check in between
  options.skinFolders = {QUILLBANK_SKIN_DIR};
  options.trayAvailable = [] { return false; };
  form_ = std::make_unique<TMainForm>(std::move(options));
  if (!form_->FormCreate() || !form_->FormShow()) throw std::runtime_error("the start failed");
  return *form_;
}

void WebDavBackupTest::BackupShowsProgressAndTheServersQuota() {
  for (const char* name : {"brief.txt", "liste.txt", "notiz.txt"})
    std::ofstream(home_ + "/" + name) << "Inhalt von " << name;
  TMainForm& form = Start();
  QList<int> modes;
  QStringList lines;
  form.Host().onProgress = [&](const std::string& line1, double) {
    modes.push_back(form.ProgressPanel()->Mode());
    if (!lines.contains(Q(line1))) lines.push_back(Q(line1));
  };
  bool busyWhileRunning = false;
  form.Host().onPump = [&] {
    busyWhileRunning = busyWhileRunning || !form.BackupButton()->isEnabled();
  };
  QTest::mouseClick(form.BackupButton(), Qt::LeftButton);
  QCOMPARE(int(form.Life()->Worker().LastRun), int(tRunOutcome::Completed));
  QVERIFY(modes.contains(3));  // the walk over the rules' folders
  QVERIFY(modes.contains(6));  // a file on its way: two lines and both bars
  QVERIFY2(lines.contains("Suche nach Dateien") && lines.contains("Lade Datei hinauf"),
           qPrintable(lines.join(" | ")));
  QVERIFY(busyWhileRunning);
  QCOMPARE(form.ProgressPanel()->Mode(), 0);
  QVERIFY(form.BackupButton()->isEnabled());
  QCOMPARE(StoredObjects(space_->Folder()), 3);
  QCOMPARE(form.StatusLabel()->text(), QString("Anzahl gesicherter Dateien: 3"));
  // The quota as the server told it (1 GB of 10 taken, a few bytes charged since).
  const TQuotaPanel* quota = form.ProgressPanel()->QuotaPanel();
  QVERIFY(quota->isVisible());
  QCOMPARE(quota->TotalLabel()->text(), QString("Speicherplatz (Gesamt):    10,00 GB"));
  QVERIFY2(quota->UsedLabel()->text().startsWith("Belegt:     1,0"),
           qPrintable(quota->UsedLabel()->text()));
  QVERIFY2(quota->FreeLabel()->text().startsWith("Frei:     8,9") ||
               quota->FreeLabel()->text().startsWith("Frei:     9,00"),
           qPrintable(quota->FreeLabel()->text()));
  QCOMPARE(quota->Bar()->Position(), 10);
  QVERIFY(TMessageBox::Asked().empty());
}

void WebDavBackupTest::AbortButtonStopsTheRun() {
  {
    std::ofstream big(home_ + "/gross.bin", std::ios::binary);
    for (unsigned i = 0; i < 24; ++i)
      big << test::RandomBytes(1 << 20, i + 1);
  }
  TMainForm& form = Start();
  int clickedAt = 0;
  int compressCalls = 0;
  form.Host().onProgress = [&](const std::string& line1, double) {
    if (line1 != "Komprimiere Datei" || clickedAt != 0 || ++compressCalls < 5) return;
    // The user presses the abort button now: the click waits among the events that this
    // progress call lets run.
    clickedAt = form.Host().ProgressCalls();
    QTimer::singleShot(0, &form, [&form] {
      QTest::mouseClick(form.ProgressPanel()->AbortButton(), Qt::LeftButton);
    });
  };
  form.Host().ResetCounts();
  QTest::mouseClick(form.BackupButton(), Qt::LeftButton);
  QVERIFY(clickedAt > 0);
  QCOMPARE(form.Host().FirstStopCall(), clickedAt);
  QCOMPARE(int(form.Life()->Worker().LastRun), int(tRunOutcome::Stopped));
  QCOMPARE(StoredObjects(space_->Folder()), 0);
  QCOMPARE(form.ProgressPanel()->Mode(), 0);
  QVERIFY(!form.ProgressPanel()->AbortRequested());
  QCOMPARE(form.StatusLabel()->text(), QString("Anzahl gesicherter Dateien: 0"));
}

void WebDavBackupTest::EventsRunThroughoutA200MbBackup() {
  constexpr std::int64_t kSize = 200LL << 20;
  {
    std::ofstream big(home_ + "/film.bin", std::ios::binary);
    for (unsigned i = 0; i < kSize >> 20; ++i)
      big << test::RandomBytes(1 << 20, i + 7);
  }
  TMainForm& form = Start();
  tWorker& worker = form.Life()->Worker();
  // What moved since the last pump, by phase: bytes read for compressing, and the current
  // item's fraction (of the file) for encrypting and uploading.
  std::int64_t bytesRead = 0;
  std::int64_t readAtPump = 0;
  std::int64_t largestRead = 0;
  std::map<std::string, double> fractionAtPump;
  std::map<std::string, double> largestStep;
  std::string phase;
  double fraction = 0;
  tClock::time_point lastPump{};
  tClock::duration longestGap{};
  std::string longestGapPhase;
  std::string phaseAtPump;
  int pumps = 0;
  worker.ReadHook = [&](const std::string&, std::int64_t done) { bytesRead = done; };
  form.Host().onProgress = [&](const std::string& line1, double current) {
    phase = line1;
    fraction = current;
  };
  form.Host().onPump = [&] {
    const auto now = tClock::now();
    if (pumps++ > 0 && now - lastPump > longestGap) {
      longestGap = now - lastPump;
      longestGapPhase = phaseAtPump + "\" to \"" + phase;
    }
    lastPump = now;
    phaseAtPump = phase;
    largestRead = std::max(largestRead, bytesRead - readAtPump);
    readAtPump = bytesRead;
    if (fraction >= 0) {
      double& last = fractionAtPump[phase];
      largestStep[phase] = std::max(largestStep[phase], fraction - last);
      last = fraction;
    }
  };
  QTest::mouseClick(form.BackupButton(), Qt::LeftButton);
  QVERIFY2(worker.LastRun == tRunOutcome::Completed,
           test::ReadWholeFile(installation_->Tree().Path("data/logfile.txt")).c_str());
  QCOMPARE(bytesRead, kSize);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(longestGap).count();
  qInfo(
      "pumps: %d; most bytes read between two pumps while compressing: %lld; longest "
      "time between two pumps: %lld ms (during \"%s\")",
      pumps, static_cast<long long>(largestRead), static_cast<long long>(ms),
      longestGapPhase.c_str());
  for (const auto& [name, step] : largestStep)
    if (name == "Komprimiere Datei" || name == "Verschlüssele Datei")
      qInfo(
          "largest step between two pumps during \"%s\": %.6f of the item (%lld bytes of the "
          "file)",
          name.c_str(), step, static_cast<long long>(step * kSize));
  // Reading for the compressor reports every 16 KB piece; the encryption likewise. Even at
  // the slowest measured compression (7 MB/s) 64 KB take under 10 ms.
  QVERIFY(largestRead <= 64 * 1024);
  QVERIFY(largestStep["Verschlüssele Datei"] * kSize <= 64 * 1024);
  // At least one pump for every 64 KB of the file (read and encrypted).
  QVERIFY(pumps >= kSize / (64 * 1024));
}

QTEST_MAIN(WebDavBackupTest)
#include "webdav_backup_qtest.moc"
