/*
 * Drives the main window through its states and writes each state as a PNG. With sample set, it
 * points the program directory, settings file and autostart folder into a temporary directory. It
 * then builds a sample installation there through the program's own open and close path: an
 * account, rules, and three versions of each sample file. tShooter saves the pictures, prints each
 * written path and remembers failures for the exit code. Order matters: the form is created and
 * shown first; the auto-backup timer is stopped and the clocks replaced so runs repeat exactly;
 * then each state is set and shot before the next.
 */
#include "shell/windows/screenshots.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <cstdio>

#include "engine/key_chain.h"
#include "engine/model_roots.h"
#include "engine/worker.h"
#include "model/regel.h"
#include "model/version_tree.h"
#include "platform/date_time.h"
#include "platform/file_system.h"
#include "shell/core/host.h"
#include "shell/core/message_box.h"
#include "shell/core/paths.h"
#include "shell/core/settings.h"
#include "shell/windows/info_form.h"
#include "shell/windows/main_form.h"
#include "shell/windows/splash_form.h"
#include "ui/busy_animator.h"
#include "ui/desktop_texts.h"
#include "ui/message_box.h"
#include "ui/progress_panel.h"
#include "ui/qt_host.h"
#include "ui/question_dialogs.h"

namespace qb::windows {
namespace {

// One sample rule: the set it goes into (kind), its name and its text form.
struct tSampleRule {
  int kind;
  const char* name;
  const char* text;
};

// The kinds are 1, 2, 3 and 5, so four sets get rules and set 2 gets two of them.
constexpr tSampleRule kSampleRules[] = {
    {1, "Notizen", "/home/anna/Notizen/*.txt"},
    {2, "Dokumente", "/home/anna/Dokumente/*/*.*"},
    {2, "Tabellen", "/home/anna/Tabellen/(*.ods; *.xlsx)"},
    {3, "Fotos", "/home/anna/Bilder/*/(*.jpg; *.png)"},
    {5, "Steuer", "/home/anna/Steuer/*/*.*"},
};

// Each path gets three stored versions.
constexpr const char* kSampleFiles[] = {
    "/home/anna/Dokumente/Bericht 2026.odt",
    "/home/anna/Dokumente/Briefe/Vermieter.odt",
    "/home/anna/Dokumente/Briefe/Versicherung.pdf",
    "/home/anna/Dokumente/Projekte/Garten/Pflanzplan.pdf",
    "/home/anna/Tabellen/Haushalt.ods",
    "/home/anna/Bilder/Urlaub 2025/Strand.jpg",
    "/home/anna/Bilder/Urlaub 2025/Berge.jpg",
    "/home/anna/Notizen/Einkauf.txt",
    "/home/anna/Steuer/2025/Belege.pdf",
};

// A data folder as a user has it after some weeks: an account, rules in four sets and
// stored versions. Nothing is sent anywhere.
bool MakeSampleInstallation(std::string& error) {
  tSilentHost host;
  auto life = MakeProgramLife(host);
  // Opens the program's life on the redirected data folder; on failure, the error text is passed
  // back.
  if (!life->Open(error)) return false;
  tWorker& worker = life->Worker();
  tModelRoots& roots = life->Roots();
  tQuillbankConnection& connection = worker.Connection();
  connection.SetUserName("anna");
  connection.SetPassword("beispiel");
  connection.SetKeyCheck(KeyCheckFromKeyWord("Beispiel 2026"));
  connection.SetBackupDir("laptop");
  for (const tSampleRule& sample : kSampleRules) {
    // Each rule is created as a child of the set for its kind.
    tRegel* rule = tGenericNode::NewChild<tRegel>(roots.rules->Menge(sample.kind));
    rule->SetAsText(sample.text);
    rule->SetName(sample.name);
  }
  // number counts versions across all files: 9 files × 3 versions gives 27. It is stored as
  // LastNumber so later versions continue after it.
  std::int32_t number = 0;
  const tDateTime now = NowDateTime();
  for (const char* path : kSampleFiles) {
    tVerFile& file = roots.versions->FindOrCreateFile(path);
    for (int v = 0; v < 3; ++v) {
      tVerVersion& version = file.CreateVersion(++number, 2, "0123456789ABCDEF0123456789ABCDEF");
      // Sizes grow with the number: version 1 is 21311 bytes and version 27 is 55397. The stored
      // size is half of each.
      version.Size = 20000 + number * 1311;
      version.StoredSize = version.Size / 2;
      // A file's three versions are 7 units apart, and each is backed up 1 unit after its file
      // time.
      version.FileTime = now - 30 + v * 7;
      version.BackupTime = now - 29 + v * 7;
    }
  }
  roots.versions->LastNumber = number;
  // Only a result of 1 counts as success.
  if (worker.SaveAccountFile() != 1) {
    error = "Die Accountdatei kann nicht geschrieben werden.";
    return false;
  }
  worker.IndexFileChanged = false;
  // Close's result becomes the result, with the error filled on failure.
  return life->Close(false, &error);
}

class tShooter {
 public:
  explicit tShooter(QString folder) : folder_(std::move(folder)) {}

  // Writes folder/name.png and prints the path on success. On failure it prints to stderr and
  // marks the run failed; later shots go on.
  void Save(const QPixmap& picture, const QString& name) {
    const QString path = QDir(folder_).filePath(name + QStringLiteral(".png"));
    if (picture.save(path)) {
      std::printf("%s\n", path.toUtf8().constData());
    } else {
      std::fprintf(stderr, "Kann %s nicht schreiben\n", path.toUtf8().constData());
      failed_ = true;
    }
  }
  // Lets pending events run first so layout and repaints are done before the grab.
  void Save(QWidget* widget, const QString& name) {
    Settle();
    Save(widget->grab(), name);
  }
  // The window with an open menu drawn over it below its button (right edges aligned, as it
  // opens on a screen large enough for the window).
  void SaveWithMenu(QWidget* window, QWidget* button, QMenu* menu, const QString& name) {
    Settle();
    // A popup menu is a window of its own and does not appear in the window's grab, so the menu is
    // painted onto a copy.
    QPixmap shot = window->grab();
    QPainter painter(&shot);
    painter.drawPixmap(
        button->mapTo(window, QPoint(button->width() - menu->width(), button->height())),
        menu->grab());
    painter.end();
    Save(shot, name);
  }
  // Three rounds of event processing, so events posted while handling earlier ones are also
  // handled.
  static void Settle() {
    for (int i = 0; i < 3; ++i)
      QCoreApplication::processEvents();
  }
  bool Failed() const { return failed_; }

 private:
  QString folder_;
  bool failed_ = false;
};

}  // namespace

// Returns 1 when the folder cannot be made, the sample fails or the form does not start. Otherwise
// it returns 1 only if some picture could not be written.
int TakeScreenshots(const std::string& folder, bool sample) {
  if (!QDir().mkpath(ui::Q(folder))) {
    std::fprintf(stderr, "Kann den Ordner %s nicht anlegen\n", folder.c_str());
    return 1;
  }
  // Without an installation of the caller's, a sample one in a folder of its own.
  QTemporaryDir scratch;
  if (sample) {
    // The temporary directory and everything redirected into it are removed when scratch goes out
    // of scope on return.
    SetProgramDir(ui::S(scratch.filePath(QStringLiteral("daten"))));
    Settings().SetRegistryFile(ui::S(scratch.filePath(QStringLiteral("registry.reg"))));
    Settings().SetAutostartFolder(ui::S(scratch.filePath(QStringLiteral("autostart"))));
    RegSetKeys(kProgramRegKey, kProgramRegKey);
    WriteSetting(kWebDAVBasis, "http://127.0.0.1:9/");
    std::string error;
    if (!MakeSampleInstallation(error)) {
      std::fprintf(stderr, "Beispieldaten: %s\n", error.c_str());
      return 1;
    }
  }
  RegSetKeys(kProgramRegKey, kProgramRegKey);
  // Turns off starting minimized so the form is visible and can be grabbed.
  WriteSetting(kStartMinimieren, false);

  tShooter shooter(ui::Q(folder));
  tMainFormOptions options;
  options.splashMs = 0;
  // No splash delay and no tray, so no tray icon is made during the run.
  options.trayAvailable = [] { return false; };
  TMainForm form(std::move(options));
  if (!form.FormCreate() || !form.FormShow()) {
    std::fprintf(stderr, "Das Hauptfenster kann nicht starten.\n");
    return 1;
  }
  // Stopped so no automatic backup starts between shots.
  form.AutoBackupTimer()->stop();
  ui::TQtHost& host = form.Host();
  ui::TProgressPanel* panel = form.ProgressPanel();
  // Every call repaints: a clock that runs 1 s per question.
  panel->SetClock([t = qint64(0)]() mutable { return t += 1000; });
  // The busy animator gets the same one-second-per-call clock.
  form.Animator()->SetClock([t = qint64(0)]() mutable { return t += 1000; });

  // The fraction matches used over total: 4509715660 / 10737418240 ≈ 0.42.
  host.ShowQuota(0.42, 4509715660LL, 10737418240LL);
  shooter.Save(&form, QStringLiteral("hauptfenster-sichern"));
  // Shoots restore mode, then returns to backup mode for the shots that follow.
  form.BTN_RestoreModeClick();
  shooter.Save(&form, QStringLiteral("hauptfenster-wiederherstellen"));
  form.BTN_BackupModeClick();

  // A backup on its way: the modes of the progress panel, the knob turning.
  form.Animator()->Start(kBusyBackup);
  // Eight steps of the fake clock leave the knob at the same turn on every run.
  for (int i = 0; i < 8; ++i)
    form.Animator()->Step();
  const std::string path =
      "/home/anna/Dokumente/Projekte/Garten/2026/Frühjahr/Pflanzplan mit "
      "Beeten und Wegen.pdf";
  // The four progress modes in turn: text with a path, one bar, a file with one bar, and a file
  // with two bars.
  host.ProgressText("Suche nach Dateien", "/home/anna/Dokumente/Projekte/Garten/2026");
  shooter.Save(&form, QStringLiteral("fortschritt-3-suche"));
  host.ProgressOne("Verbindung zum Server wird hergestellt", 0.35);
  shooter.Save(&form, QStringLiteral("fortschritt-4-verbinden"));
  host.ProgressTwo("Datei wird übertragen", path, 0.6);
  shooter.Save(&form, QStringLiteral("fortschritt-5-uebertragen"));
  host.ProgressBoth("Komprimiere Datei", path, 0.3, 0.75);
  shooter.Save(&form, QStringLiteral("fortschritt-6-komprimieren"));
  // Stops the animation and clears progress before the quota shots.
  form.Animator()->Stop();
  host.ProgressEnd();

  host.ShowQuota(0.93, 9985798963LL, 10737418240LL);
  shooter.Save(&form, QStringLiteral("quota-fast-voll"));
  // Zero fraction and a total of -1 give the unknown-quota state; the normal quota is restored
  // afterwards.
  host.ShowQuota(0, 127926272LL, -1);
  shooter.Save(&form, QStringLiteral("quota-unbekannt"));
  host.ShowQuota(0.42, 4509715660LL, 10737418240LL);

  // Menus are opened through the form's own handlers and hidden before the next one opens.
  form.ShowOptionsMenu();
  shooter.SaveWithMenu(&form, form.OptionsButton(), form.OptionsMenu(),
                       QStringLiteral("menue-optionen"));
  form.MenusAusblenden();
  form.ShowHelpMenu();
  shooter.SaveWithMenu(&form, form.HelpButton(), form.HelpMenu(), QStringLiteral("menue-hilfe"));
  form.MenusAusblenden();

  {
    // The splash is shown without delay or timer and is destroyed at the end of its scope.
    TSplashForm splash;
    splash.show();
    shooter.Save(&splash, QStringLiteral("startbild"));
  }
  form.ShowInfo();
  shooter.Save(form.InfoForm(), QStringLiteral("info"));
  // Closes the info window again before the dialog shots.
  form.InfoForm()->close();
  {
    // Each dialog is shown modeless, grabbed, and destroyed at the end of its scope.
    ui::TDlgAskForConnect dialog(
        QStringLiteral("Orvane Quillbank"),
        QStringLiteral("Die Sicherung von Dateien ist überfällig. Damit diese Sicherung "
                       "durchgeführt werden kann, benötigt Orvane Quillbank eine "
                       "Internetverbindung."),
        QStringLiteral("Bitte stellen Sie jetzt eine Internetverbindung her."), &form);
    dialog.show();
    shooter.Save(&dialog, QStringLiteral("frage-online"));
  }
  {
    ui::TDlgAskForOverwrite dialog(QStringLiteral("Retten unter"), ui::Q(path), &form);
    dialog.show();
    shooter.Save(&dialog, QStringLiteral("frage-ueberschreiben"));
  }
  {
    // Build returns an owning pointer, so the box is freed at the end of its scope.
    auto box = ui::TMessageBox::Build(&form, ui::TableText(ui::kTextCaption),
                                      ui::TableText(ui::kTextCloseQuestion), kStyleOkCancelTop);
    box->show();
    shooter.Save(box.get(), QStringLiteral("frage-beenden"));
  }
  {
    auto box =
        ui::TMessageBox::Build(&form, ui::TableText(ui::kTextCaption),
                               ui::TableText(ui::kTextPicturesMissing), kStyleInformationTop);
    box->show();
    shooter.Save(box.get(), QStringLiteral("meldung-grafiken"));
  }
  // Tears the form down before the exit code is taken from the shooter.
  form.FormDestroy();
  return shooter.Failed() ? 1 : 0;
}

}  // namespace qb::windows
