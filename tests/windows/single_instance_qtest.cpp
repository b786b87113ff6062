// One desktop program per user and data directory, with real processes: a second start
// hands over to the first and ends, "-suicide" ends the first (which writes its index), and
// the suicide rule's attempts and waits.

#include <stdlib.h>

#include <QSignalSpy>
#include <QtTest>

#include "shell/core/paths.h"
#include "shell/windows/single_instance.h"
#include "support/desktop_installation.h"
#include "support/run_program.h"
#include "support/worker_fixture.h"

using namespace qb;
using namespace qb::windows;
using qb::test::DesktopInstallation;

namespace {

// The socket name the program of a data directory listens on.
QString NameOf(const std::string& dataDir) {
  SetProgramDir(dataDir);
  const QString name = InstanceName(ExcludeBackslashes(ProgramDir()));
  SetProgramDir("");
  return name;
}

int CountLines(const std::string& dataDir, const std::string& line) {
  int count = 0;
  for (const std::string& logged : test::ProgramLogLines(dataDir))
    if (logged.find(line) != std::string::npos) ++count;
  return count;
}

}  // namespace

class SingleInstanceTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // The programs keep their autostart entries in the test's folder.
    setenv("XDG_CONFIG_HOME", config_.Path("config").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }

  void NamesDependOnTheDataDirectory();
  void SecondStartHandsOverAndSuicideEndsTheFirst();
  void SuicideWithoutARunningProgramWaitsOnce();
  void SuicideGivesUpAfter25Attempts();
  void SuicideArgumentIsFoundLowerCased();

 private:
  test::TempTree config_;
};

void SingleInstanceTest::NamesDependOnTheDataDirectory() {
  QCOMPARE(InstanceName("/home/anna/daten"), InstanceName("/home/anna/daten"));
  QVERIFY(InstanceName("/home/anna/daten") != InstanceName("/home/anna/daten2"));
  QVERIFY(InstanceName("/x").startsWith("quillbank-"));
  QVERIFY(!InstanceName("/x").contains('/'));
}

void SingleInstanceTest::SecondStartHandsOverAndSuicideEndsTheFirst() {
  DesktopInstallation installation;
  installation.SetUp({{2, "/home/anna/*.txt"}});
  const QString name = NameOf(installation.DataDir());
  QVERIFY(!InstanceRunning(name));

  test::RunningProgram first(QUILLBANK_DESKTOP_PATH, installation.Args());
  QTRY_VERIFY_WITH_TIMEOUT(InstanceRunning(name), 30000);
  const int starts = CountLines(installation.DataDir(), "log object created");

  // The second start hands over to the first and ends without opening the data folder.
  const test::ProgramResult second = test::RunProgram(QUILLBANK_DESKTOP_PATH, installation.Args());
  QCOMPARE(second.exitCode, 0);
  QCOMPARE(CountLines(installation.DataDir(), "log object created"), starts);
  QVERIFY(InstanceRunning(name));

  // "-suicide" (in any case) ends the first, which writes its index and ends well.
  const test::ProgramResult killer =
      test::RunProgram(QUILLBANK_DESKTOP_PATH, installation.Args({"-SUICIDE"}));
  QCOMPARE(killer.exitCode, 0);
  const test::ProgramResult ended = first.Wait();
  QVERIFY2(ended.exitCode == 0, ended.err.c_str());
  QVERIFY(!InstanceRunning(name));
  QCOMPARE(CountLines(installation.DataDir(), "Programmende, Indexdatei gesichert"), 1);
}

void SingleInstanceTest::SuicideWithoutARunningProgramWaitsOnce() {
  const QString name = InstanceName("/gibt/es/nicht");
  QList<int> waits;
  QCOMPARE(AskInstanceToEnd(name, [&waits](int ms) { waits.push_back(ms); }), 0);
  QCOMPARE(waits, QList<int>{200});
}

void SingleInstanceTest::SuicideGivesUpAfter25Attempts() {
  // A program that hears the message but does not end.
  const QString name = InstanceName(config_.Path("stur"));
  TSingleInstance stubborn(name);
  QVERIFY(stubborn.Listen());
  QSignalSpy suicides(&stubborn, &TSingleInstance::suicideRequested);
  int waits = 0;
  const int sent = AskInstanceToEnd(name, [&waits](int) {
    ++waits;
    QTest::qWait(5);  // the program handles its messages meanwhile
  });
  QCOMPARE(sent, 25);
  QCOMPARE(waits, 25);
  QTRY_COMPARE(suicides.count(), 25);
  // A second listener on the same name is refused; "restore" reaches the first.
  TSingleInstance other(name);
  QVERIFY(!other.Listen());
  QSignalSpy restores(&stubborn, &TSingleInstance::restoreRequested);
  QVERIFY(SendToInstance(name, kMessageRestore));
  QTRY_COMPARE(restores.count(), 1);
}

void SingleInstanceTest::SuicideArgumentIsFoundLowerCased() {
  QVERIFY(IsSuicideArgument("-suicide"));
  QVERIFY(IsSuicideArgument("-SuIcIdE"));
  QVERIFY(!IsSuicideArgument("--suicide"));
  QVERIFY(!IsSuicideArgument("-suicide2"));
}

QTEST_MAIN(SingleInstanceTest)
#include "single_instance_qtest.moc"
