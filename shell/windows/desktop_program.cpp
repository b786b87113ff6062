/*
 * Parses the command line before any Qt object exists, so help and errors are printed without a
 * GUI. It then either takes screenshots, asks a running instance of the same data directory to
 * end, or brings that instance forward. Only when none of these apply does it run the main form,
 * wired to the single-instance listener.
 */
#include "shell/windows/desktop_program.h"

#include <stdlib.h>

#include <QApplication>
#include <QThread>
#include <cstdio>
#include <string>
#include <vector>

#include "shell/core/paths.h"
#include "shell/windows/main_form.h"
#include "shell/windows/screenshots.h"
#include "shell/windows/single_instance.h"
#include "ui/desktop_texts.h"
#include "ui/look.h"

namespace qb::windows {
namespace {

// `error` holds only the first bad option, and `installation` collects option and value pairs in
// the order given.
struct tCommandLine {
  bool suicide = false;
  bool help = false;
  std::string screenshots;  // --bildschirmfotos: the folder
  std::string error;
  // The options that name the installation, for the autostart entry.
  std::vector<std::string> installation;
};

tCommandLine ParseCommandLine(int argc, char** argv) {
  tCommandLine line;
  // Every argument, the program's path included, may ask for the suicide.
  for (int i = 0; i < argc; ++i)
    if (IsSuicideArgument(argv[i])) line.suicide = true;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    // An option that needs a value but comes last (such as a trailing "--home") is treated as
    // unknown.
    const bool hasValue = i + 1 < argc;
    if (IsSuicideArgument(word)) continue;
    if (word == "--hilfe" || word == "--help") {
      line.help = true;
    } else if (word == "--home" && hasValue) {
      // The directory is set before it is read back, so the autostart entry records it in the form
      // ProgramDir reports.
      SetProgramDir(argv[++i]);
      line.installation.insert(line.installation.end(), {word, ExcludeBackslashes(ProgramDir())});
    } else if (word == "--config" && hasValue) {
      // Overwrites any inherited value, so later reads of QUILLBANK_CONFIG see this file.
      setenv("QUILLBANK_CONFIG", argv[++i], 1);
      line.installation.insert(line.installation.end(), {word, argv[i]});
    } else if (word == "--bildschirmfotos" && hasValue) {
      line.screenshots = argv[++i];
    } else if (line.error.empty()) {
      line.error = "Unbekannte oder unvollständige Option: " + word;
    }
  }
  return line;
}

void PrintUsage(std::FILE* out) {
  std::fprintf(out,
               "Aufruf: quillbank [--home ORDNER] [--config DATEI] [-suicide]\n"
               "       quillbank [--home ORDNER] [--config DATEI] --bildschirmfotos ORDNER\n\n"
               "  --home ORDNER      Datenordner (sonst $QUILLBANK_HOME oder "
               "~/.local/share/quillbank)\n"
               "  --config DATEI     Einstellungsdatei (sonst $QUILLBANK_CONFIG)\n"
               "  -suicide           beendet ein laufendes Orvane Quillbank dieses Datenordners\n"
               "  --bildschirmfotos  schreibt Bilder aller Fenster in den Ordner\n");
}

}  // namespace

int RunDesktopProgram(int argc, char** argv) {
  const tCommandLine line = ParseCommandLine(argc, argv);
  // Help wins over an error, and a bad command line returns 2.
  if (line.help) {
    PrintUsage(stdout);
    return 0;
  }
  if (!line.error.empty()) {
    std::fprintf(stderr, "%s\n\n", line.error.c_str());
    PrintUsage(stderr);
    return 2;
  }
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("quillbank"));
  // Closing the last window does not end the program; quitting comes only from closedForGood.
  QApplication::setQuitOnLastWindowClosed(false);
  ui::ApplyLook(application);
  // The second argument is true only when neither --home nor --config was given and QUILLBANK_HOME
  // is unset.
  if (!line.screenshots.empty())
    return TakeScreenshots(line.screenshots,
                           line.installation.empty() && std::getenv("QUILLBANK_HOME") == nullptr);

  // The instance name derives from the data directory, so programs with different data directories
  // do not meet.
  const QString name = InstanceName(ExcludeBackslashes(ProgramDir()));
  if (line.suicide) {
    // The callback lets the wait between attempts sleep, and the result is 0 whatever the other
    // instance does.
    AskInstanceToEnd(name, [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); });
    return 0;
  }
  // A program of this data directory runs already: it comes to the front.
  if (SendToInstance(name, kMessageRestore)) return 0;

  TSingleInstance instance(name);
  instance.Listen();  // should another start win the race, the data directory's lock tells
  tMainFormOptions options;
  // For example, "--home /d --config c" gives the command [program path, "--home", "/d",
  // "--config", "c"], with the directory as ProgramDir reports it.
  if (!line.installation.empty()) {
    options.autostartCommand = {ui::S(QCoreApplication::applicationFilePath())};
    options.autostartCommand.insert(options.autostartCommand.end(), line.installation.begin(),
                                    line.installation.end());
  }
  TMainForm form(std::move(options));
  QObject::connect(&instance, &TSingleInstance::restoreRequested, &form, &TMainForm::WMRestore);
  QObject::connect(&instance, &TSingleInstance::suicideRequested, &form, &TMainForm::WMSuicide);
  // Queued, so the quit runs from the event loop after the form's signal has returned.
  QObject::connect(&form, &TMainForm::closedForGood, &application, &QCoreApplication::quit,
                   Qt::QueuedConnection);
  form.FormCreate();
  // A form that fails to show is torn down and the program exits with 1.
  if (!form.FormShow()) {
    form.FormDestroy();
    return 1;
  }
  // If the form is already closed, the event loop is skipped and the result is 0.
  const int result = form.Closed() ? 0 : application.exec();
  form.FormDestroy();
  return result;
}

}  // namespace qb::windows
