// The desktop program's host: progress through the panel with a step of the busy animation
// and the events let run, the stop request, the quota, message boxes mapped from the style
// flags, and the two question dialogs.

#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include "shell/core/message_box.h"
#include "ui/busy_animator.h"
#include "ui/graphic_progress_bar.h"
#include "ui/keyed_controls.h"
#include "ui/message_box.h"
#include "ui/progress_panel.h"
#include "ui/qt_host.h"
#include "ui/question_dialogs.h"
#include "ui/quota_panel.h"

using namespace qb;
using namespace qb::ui;

// Each test gets a new panel, animator and host from init, and cleanup destroys them again.
class QtHostTest : public QObject {
  Q_OBJECT

 private slots:
  // The host is given the panel and the animator by reference. TMessageBox keeps its queued
  // answers and its record of asked questions in static state, so both are cleared before every
  // test.
  void init() {
    panel_ = std::make_unique<TProgressPanel>();
    animator_ = std::make_unique<TRadAnimator>();
    host_ = std::make_unique<TQtHost>(*panel_, *animator_);
    TMessageBox::ClearAnswers();
    TMessageBox::ClearAsked();
  }
  void cleanup() {
    // The host is destroyed first because it holds references to the animator and the panel.
    host_.reset();
    animator_.reset();
    panel_.reset();
  }

  void ProgressCallsPumpEventsWithTheBusyFlag();
  void AbortStopsTheNextProgressCall();
  void ExitFromTheTrayStopsToo();
  void QuotaShowsServerFiguresOrUnknown();
  void StyleFlagsMapToTheBox_data();
  void StyleFlagsMapToTheBox();
  void QueuedAnswersAnswerWithoutABox();
  void OnlineQuestionAnswersOkByItself();
  void OverwriteQuestionHasFourAnswers_data();
  void OverwriteQuestionHasFourAnswers();

 private:
  std::unique_ptr<TProgressPanel> panel_;
  std::unique_ptr<TRadAnimator> animator_;
  std::unique_ptr<TQtHost> host_;
};

void QtHostTest::ProgressCallsPumpEventsWithTheBusyFlag() {
  int eventsRun = 0;
  bool busy = false;
  // A zero-time timer only fires while events are processed. It records that the events ran and
  // whether the animator was busy at that moment.
  QTimer::singleShot(0, this, [&] {
    ++eventsRun;
    busy = animator_->Busy();
  });
  // ProgressText returns true as long as no stop has been requested.
  QVERIFY(host_->ProgressText("Suche nach Dateien", "/home"));
  // The callback ran once inside the progress call, while the animator was busy, and the busy flag
  // is down again once the call returns.
  QCOMPARE(eventsRun, 1);
  QVERIFY(busy);
  QVERIFY(!animator_->Busy());
  QCOMPARE(host_->Pumps(), 1);
  QCOMPARE(host_->ProgressCalls(), 1);
  QCOMPARE(panel_->Mode(), 3);
  // ProcessMessages also pumps the events, but it is not a progress call, so only the pump counter
  // rises.
  host_->ProcessMessages();
  QCOMPARE(host_->Pumps(), 2);
  QCOMPARE(host_->ProgressCalls(), 1);
}

void QtHostTest::AbortStopsTheNextProgressCall() {
  panel_->show();
  QVERIFY(host_->ProgressOne("Sichere", 0.1));
  // The click waits among the events; the next progress call lets it run and stops.
  QTimer::singleShot(0, this, [this] { QTest::mouseClick(panel_->AbortButton(), Qt::LeftButton); });
  // The queued click runs inside this call's own pump, so this very call already returns false.
  QVERIFY(!host_->ProgressOne("Sichere", 0.2));
  QVERIFY(host_->AbortRequested());
  // Later progress calls keep returning false while the request stands.
  QVERIFY(!host_->ProgressTwo("Sichere", "/a", 0.3));
  // FirstStopCall reports the second progress call as the first one that returned false.
  QCOMPARE(host_->FirstStopCall(), 2);
  // The engine allows stopping again, and the end clears the request.
  host_->SetAbortEnabled(false);
  QVERIFY(host_->ProgressBoth("a", "/b", 0.1, 0.2));
  QVERIFY(panel_->AbortButton()->isEnabled());
  host_->SetAbortEnabled(true);
  // Allowing stops again does not clear the request.
  QVERIFY(host_->AbortRequested());
  host_->ProgressEnd();
  QVERIFY(!host_->AbortRequested());
  QCOMPARE(panel_->Mode(), 0);
}

void QtHostTest::ExitFromTheTrayStopsToo() {
  bool exiting = false;
  // The host asks the callback on each progress call. Once it returns true, the call returns false
  // and raises the same stop request as the button.
  host_->SetExitRequested([&exiting] { return exiting; });
  QVERIFY(host_->ProgressOne("a", 0.1));
  exiting = true;
  QVERIFY(!host_->ProgressOne("a", 0.2));
  QVERIFY(host_->AbortRequested());
}

void QtHostTest::QuotaShowsServerFiguresOrUnknown() {
  TQuotaPanel* quota = panel_->QuotaPanel();
  TGraphicProgressBar bottom;
  // The bottom bar is a second bar that ShowQuota keeps at the same position as the panel's own
  // bar.
  quota->SetBottomBar(&bottom);
  // 1 GiB is used of 4 GiB. Free is total minus used, 3 GiB, and each figure is shown with two
  // decimals and a decimal comma.
  host_->ShowQuota(0.25, 1073741824LL, 4294967296LL);
  QCOMPARE(quota->TotalLabel()->text(), QString("Speicherplatz (Gesamt):     4,00 GB"));
  QCOMPARE(quota->UsedLabel()->text(), QString("Belegt:     1,00 GB"));
  QCOMPARE(quota->FreeLabel()->text(), QString("Frei:     3,00 GB"));
  QCOMPARE(quota->ValueLabel()->text(), QString("1,00 GB"));
  QCOMPARE(quota->Bar()->Position(), 25);
  QCOMPARE(bottom.Position(), 25);
  // No quota from the server: what this backup set takes, total and free unknown.
  host_->ShowQuota(0.9, 5 * 1024 * 1024, -1);
  QCOMPARE(quota->TotalLabel()->text(), QString("Speicherplatz (Gesamt): unbekannt"));
  QCOMPARE(quota->UsedLabel()->text(), QString("Belegt:     5,00 MB"));
  QCOMPARE(quota->FreeLabel()->text(), QString("Frei: unbekannt"));
  QCOMPARE(quota->Bar()->Position(), 0);
  QCOMPARE(bottom.Position(), 0);
  // Above 90 % the bar warns.
  host_->ShowQuota(0.95, 95, 100);
  // A fraction of 0.95 is above 0.9, so the bar is set to warn.
  QVERIFY(quota->Bar()->Warning());
  // The bottom bar is a local of this test, so the quota panel is cut loose from it before it is
  // destroyed.
  quota->SetBottomBar(nullptr);
}

void QtHostTest::StyleFlagsMapToTheBox_data() {
  QTest::addColumn<unsigned>("style");
  QTest::addColumn<int>("icon");
  QTest::addColumn<QStringList>("buttons");
  QTest::addColumn<QString>("defaultButton");
  QTest::addColumn<bool>("onTop");
  using B = QStringList;
  // Each row gives a style flag and the expected icon, button texts, default button and
  // stay-on-top flag. The "&" marks the mnemonic letter and is part of the text.
  QTest::newRow("information") << kStyleInformation << int(QMessageBox::Information) << B{"OK"}
                               << "OK" << false;
  QTest::newRow("warning") << kStyleWarning << int(QMessageBox::Warning) << B{"OK"} << "OK"
                           << false;
  QTest::newRow("question") << kStyleQuestion << int(QMessageBox::Question) << B{"&Ja", "&Nein"}
                            << "&Ja" << false;
  QTest::newRow("question, No default") << kStyleQuestionNoDefault << int(QMessageBox::Question)
                                        << B{"&Ja", "&Nein"} << "&Nein" << false;
  QTest::newRow("retry") << kStyleRetryCancel << int(QMessageBox::Warning)
                         << B{"&Wiederholen", "Abbrechen"} << "&Wiederholen" << false;
  QTest::newRow("information on top")
      << kStyleInformationTop << int(QMessageBox::Information) << B{"OK"} << "OK" << true;
  QTest::newRow("OK/Cancel on top")
      << kStyleOkCancelTop << int(QMessageBox::Information) << B{"OK", "Abbrechen"} << "OK" << true;
  QTest::newRow("question on top")
      << kStyleQuestionTop << int(QMessageBox::Question) << B{"&Ja", "&Nein"} << "&Ja" << true;
}

void QtHostTest::StyleFlagsMapToTheBox() {
  QFETCH(unsigned, style);
  QFETCH(int, icon);
  QFETCH(QStringList, buttons);
  QFETCH(QString, defaultButton);
  QFETCH(bool, onTop);
  // Build creates the box without showing it, so its parts can be read directly.
  const auto box = TMessageBox::Build(nullptr, "Titel", "Text", style);
  QCOMPARE(int(box->icon()), icon);
  QStringList shown;
  for (QAbstractButton* button : box->buttons())
    shown.push_back(button->text());
  // Both lists are sorted, so the comparison does not depend on the order in which the box holds
  // its buttons.
  shown.sort();
  buttons.sort();
  QCOMPARE(shown, buttons);
  QCOMPARE(box->defaultButton()->text(), defaultButton);
  QCOMPARE(box->windowFlags().testFlag(Qt::WindowStaysOnTopHint), onTop);
  QCOMPARE(box->windowTitle(), QString("Titel"));
  // Answered by a click, each button gives its modal result.
  const QMap<QString, int> results = {{"OK", kIdOk},
                                      {"Abbrechen", kIdCancel},
                                      {"&Ja", kIdYes},
                                      {"&Nein", kIdNo},
                                      {"&Wiederholen", kIdRetry}};
  for (const QString& text : buttons) {
    // The timer fires once Show's modal box runs its own event loop. It finds that box as the
    // active modal widget and clicks the button with the given text.
    QTimer::singleShot(0, this, [text] {
      auto* active = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      QVERIFY(active);
      for (QAbstractButton* button : active->buttons())
        if (button->text() == text) button->click();
    });
    // Show returns the id of the clicked button, as mapped in results.
    QCOMPARE(TMessageBox::Show(nullptr, QString("Titel"), QString("Text"), style), results[text]);
  }
}

void QtHostTest::QueuedAnswersAnswerWithoutABox() {
  // Queued answers are used in order: the first one goes to the first question.
  TMessageBox::QueueAnswer(kIdNo);
  TMessageBox::QueueAnswer(kIdCancel);
  // No box appears, and the host's MessageBox returns the queued id.
  QCOMPARE(host_->MessageBox("Regel löschen", "Wirklich?", kStyleQuestionTop), kIdNo);
  QCOMPARE(host_->MessageBox("Orvane Quillbank", "Ende?", kStyleOkCancelTop), kIdCancel);
  QCOMPARE(TMessageBox::PendingAnswers(), 0);
  // Each question is recorded with its caption and style, even though no box was shown.
  QCOMPARE(TMessageBox::Asked().size(), size_t(2));
  QCOMPARE(TMessageBox::Asked()[0].caption, std::string("Regel löschen"));
  QCOMPARE(TMessageBox::Asked()[1].style, kStyleOkCancelTop);
}

void QtHostTest::OnlineQuestionAnswersOkByItself() {
  // With the auto-OK time cut to 300, an unanswered dialog closes itself with Ok, so this call
  // returns without any click.
  host_->SetAutoOkTime(300);
  QCOMPARE(host_->AskForConnect("Orvane Quillbank", "überfällig", "bitte verbinden"),
           tOnlineAnswer::Ok);
  // Answered before the time: the answer given.
  QTimer::singleShot(0, this, [] {
    auto* dialog = qobject_cast<TDlgAskForConnect*>(QApplication::activeModalWidget());
    QVERIFY(dialog);
    // Clicking the never button gives NeverAsk, and the cancel button below gives Cancel.
    dialog->NeverButton()->click();
  });
  QCOMPARE(host_->AskForConnect("a", "b", "c"), tOnlineAnswer::NeverAsk);
  QTimer::singleShot(0, this, [] {
    auto* dialog = qobject_cast<TDlgAskForConnect*>(QApplication::activeModalWidget());
    QVERIFY(dialog);
    dialog->CancelButton()->click();
  });
  QCOMPARE(host_->AskForConnect("a", "b", "c"), tOnlineAnswer::Cancel);
  // The dialog's own time is 20 s.
  TDlgAskForConnect dialog("a", "b", "c");
  QCOMPARE(TDlgAskForConnect::kAutoOkMs, 20000);
  QCOMPARE(dialog.OkButton()->text(), QString("OK"));
  QCOMPARE(dialog.NeverButton()->text(), QString("Nicht mehr &fragen"));
}

void QtHostTest::OverwriteQuestionHasFourAnswers_data() {
  QTest::addColumn<int>("button");
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("answer");
  // The button column is an index into the array built in the test, in the order Yes, All, No,
  // Cancel.
  QTest::newRow("yes") << 0 << "&Ja" << int(tOverwriteAnswer::Yes);
  QTest::newRow("all") << 1 << "&Alle überschreiben" << int(tOverwriteAnswer::All);
  QTest::newRow("no") << 2 << "&Nein" << int(tOverwriteAnswer::No);
  QTest::newRow("cancel") << 3 << "Abbrechen" << int(tOverwriteAnswer::Cancel);
}

void QtHostTest::OverwriteQuestionHasFourAnswers() {
  QFETCH(int, button);
  QFETCH(QString, text);
  QFETCH(int, answer);
  QTimer::singleShot(0, this, [button, text] {
    auto* dialog = qobject_cast<TDlgAskForOverwrite*>(QApplication::activeModalWidget());
    QVERIFY(dialog);
    QPushButton* buttons[] = {dialog->YesButton(), dialog->AllButton(), dialog->NoButton(),
                              dialog->CancelButton()};
    // The text is checked before the click, so a wrong pairing of button and answer is caught.
    QCOMPARE(buttons[button]->text(), text);
    buttons[button]->click();
  });
  // AskForOverwrite returns the answer of the clicked button, compared here as an int.
  QCOMPARE(int(host_->AskForOverwrite("Retten unter", "/home/anna/a.txt")), answer);
}

QTEST_MAIN(QtHostTest)
#include "qt_host_qtest.moc"
