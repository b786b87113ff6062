// The progress panel: its modes, the shortening of its lines, the 100 ms repaint rule, the
// bars' "leave as it is" fraction and the stop request.

#include <QSignalSpy>
#include <QtTest>

#include "ui/graphic_progress_bar.h"
#include "ui/keyed_controls.h"
#include "ui/progress_panel.h"
#include "ui/quota_panel.h"
#include "ui/text_shortening.h"

using namespace qb::ui;

namespace {

// One character, one unit of width.
int CharWidth(const QString& text) {
  // Each character counts as one unit, so every width in the rows below is a character count and
  // each expected result can be checked by counting.
  return static_cast<int>(text.size());
}

// One flag for each part of the panel, in the same order as the visibility columns of
// ModesShowTheirParts_data.
struct tVisible {
  bool quota, abort, line1, line2, bar1, bar2;
};

tVisible Visible(const TProgressPanel& panel) {
  // isVisibleTo(&panel) tells whether a part would show relative to the panel, so the answer holds
  // even though the panel itself is never shown in these tests.
  return {panel.QuotaPanel()->isVisibleTo(&panel), panel.AbortButton()->isVisibleTo(&panel),
          panel.Line1()->isVisibleTo(&panel),      panel.Line2()->isVisibleTo(&panel),
          panel.Bar1()->isVisibleTo(&panel),       panel.Bar2()->isVisibleTo(&panel)};
}

}  // namespace

class ProgressPanelTest : public QObject {
  Q_OBJECT

 private slots:
  void ShorteningRules_data();
  void ShorteningRules();
  void ModesShowTheirParts_data();
  void ModesShowTheirParts();
  void CallsSetModeTextsAndBars();
  void RepaintsAtMostEvery100Ms();
  void AFractionOfMinusHalfLeavesTheBarOfTheModeShown();
  void EnteringAModeFromZeroClearsTheStopRequest();
  void AbortButtonRaisesTheStopRequest();
  void LongLinesAreShortenedToTheLabelWidth();
};

void ProgressPanelTest::ShorteningRules_data() {
  QTest::addColumn<bool>("path");
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("width");
  QTest::addColumn<QString>("shown");
  // First line: "..." at the end.
  QTest::newRow("fits") << false << "Komprimiere Datei" << 20 << "Komprimiere Datei";
  QTest::newRow("exactly") << false << "abcdef" << 6 << "abcdef";
  // Width 10 keeps 7 characters and appends the three dots: 7 + 3 = 10.
  QTest::newRow("end cut") << false << "Komprimiere Datei" << 10 << "Komprim...";
  QTest::newRow("only dots") << false << "abcdef" << 3 << "...";
  // Below the width of the dots nothing is shown at all, not even part of the dots.
  QTest::newRow("nothing fits") << false << "abcdef" << 2 << "";
  // Second line: a path keeps its last component behind ".../".
  QTest::newRow("path fits") << true << "/home/anna/x.txt" << 16 << "/home/anna/x.txt";
  // The tail "/bericht.txt" takes 12 units and the dots take 3, which leaves 9 of the 24 for the
  // front of the path: 9 + 3 + 12 = 24.
  QTest::newRow("path front cut") << true << "/home/anna/Dokumente/bericht.txt" << 24
                                  << "/home/ann.../bericht.txt";
  // ".../bericht.txt" is exactly 15 units, so no room is left for any of the front.
  QTest::newRow("path tail only") << true << "/home/anna/bericht.txt" << 15 << ".../bericht.txt";
  // When even ".../" plus the tail does not fit, the tail itself is cut at its end: 4 + 5 + 3 =
  // 12.
  QTest::newRow("tail too long") << true << "/home/anna/ein-sehr-langer-name.txt" << 12
                                 << ".../ein-s...";
  // With no separator, the path falls back to the end cut: 5 characters plus the dots.
  QTest::newRow("no separator") << true << "ein-langer-name" << 8 << "ein-l...";
  // A trailing separator leaves the last component empty, so only "/" is kept after the dots: 8 +
  // 3 + 1 = 12.
  QTest::newRow("folder") << true << "/home/anna/Projekte/" << 12 << "/home/an.../";
}

void ProgressPanelTest::ShorteningRules() {
  QFETCH(bool, path);
  QFETCH(QString, text);
  QFETCH(int, width);
  QFETCH(QString, shown);
  const QString result =
      path ? ShortenPath(text, width, CharWidth) : ShortenEnd(text, width, CharWidth);
  QCOMPARE(result, shown);
  // Every result must also fit the width as measured by the same width function.
  QVERIFY(CharWidth(result) <= width);
}

// Mode 0 shows only the quota. Every other mode shows the stop button and adds lines and bars;
// mode 5 has bar 2 without bar 1.
void ProgressPanelTest::ModesShowTheirParts_data() {
  QTest::addColumn<int>("mode");
  QTest::addColumn<bool>("quota");
  QTest::addColumn<bool>("abort");
  QTest::addColumn<bool>("line1");
  QTest::addColumn<bool>("line2");
  QTest::addColumn<bool>("bar1");
  QTest::addColumn<bool>("bar2");
  QTest::newRow("0 quota") << 0 << true << false << false << false << false << false;
  QTest::newRow("1 abort only") << 1 << false << true << false << false << false << false;
  QTest::newRow("2 line 1") << 2 << false << true << true << false << false << false;
  QTest::newRow("3 two lines") << 3 << false << true << true << true << false << false;
  QTest::newRow("4 line and bar 1") << 4 << false << true << true << false << true << false;
  QTest::newRow("5 lines and bar 2") << 5 << false << true << true << true << false << true;
  QTest::newRow("6 everything") << 6 << false << true << true << true << true << true;
}

void ProgressPanelTest::ModesShowTheirParts() {
  QFETCH(int, mode);
  QFETCH(bool, quota);
  QFETCH(bool, abort);
  QFETCH(bool, line1);
  QFETCH(bool, line2);
  QFETCH(bool, bar1);
  QFETCH(bool, bar2);
  TProgressPanel panel;
  // The spy is attached before SetMode so the first mode change is counted. A fresh panel that
  // leaves mode 0 emits busyChanged once, and setting mode 0 emits nothing.
  QSignalSpy busy(&panel, &TProgressPanel::busyChanged);
  panel.SetMode(mode);
  const tVisible v = Visible(panel);
  QCOMPARE(v.quota, quota);
  QCOMPARE(v.abort, abort);
  QCOMPARE(v.line1, line1);
  QCOMPARE(v.line2, line2);
  QCOMPARE(v.bar1, bar1);
  QCOMPARE(v.bar2, bar2);
  QCOMPARE(panel.Busy(), mode != 0);
  QCOMPARE(busy.count(), mode != 0 ? 1 : 0);
}

void ProgressPanelTest::CallsSetModeTextsAndBars() {
  TProgressPanel panel;
  qint64 now = 0;
  // Each read of the clock moves it on by a second, so every progress call is past the 100 ms
  // interval and repaints at once.
  panel.SetClock([&now] { return now += 1000; });
  // Two lines of text select mode 3.
  panel.ProgressText("Suche nach Dateien", "/home/anna");
  QCOMPARE(panel.Mode(), 3);
  QCOMPARE(panel.FullLine1(), QString("Suche nach Dateien"));
  QCOMPARE(panel.FullLine2(), QString("/home/anna"));
  panel.ProgressOne("Verbinden", 0.25);
  QCOMPARE(panel.Mode(), 4);
  // The fraction 0.25 becomes bar position 25, a percentage.
  QCOMPARE(panel.Bar1()->Position(), 25);
  panel.ProgressTwo("Übertrage", "/home/anna/a.txt", 0.5);
  QCOMPARE(panel.Mode(), 5);
  QCOMPARE(panel.Bar2()->Position(), 50);
  panel.ProgressTwo("Übertrage", "", 0.75);  // no second line: mode 4, bar 2 all the same
  QCOMPARE(panel.Mode(), 4);
  QCOMPARE(panel.Bar2()->Position(), 75);
  // Bar 1 shows the second fraction, bar 2 the first.
  panel.ProgressBoth("Komprimiere Datei", "/home/anna/a.txt", 0.1, 0.9);
  QCOMPARE(panel.Mode(), 6);
  QCOMPARE(panel.Bar1()->Position(), 90);
  QCOMPARE(panel.Bar2()->Position(), 10);
  // ProgressEnd returns to mode 0, where the quota panel shows again.
  panel.ProgressEnd();
  QCOMPARE(panel.Mode(), 0);
  QVERIFY(panel.QuotaPanel()->isVisibleTo(&panel));
}

void ProgressPanelTest::RepaintsAtMostEvery100Ms() {
  TProgressPanel panel;
  qint64 now = 5000;
  // The clock stands still unless the test moves it, which fixes exactly when the 100 ms have
  // passed.
  panel.SetClock([&now] { return now; });
  panel.ProgressOne("erste", 0.1);
  // The first call repaints at once and shows its text.
  QCOMPARE(panel.Repaints(), 1);
  QCOMPARE(panel.Line1()->text(), QString("erste"));
  // 99 ms later: the mode changes, texts and bars stay.
  now += 99;
  panel.ProgressText("zweite", "/a/b");
  QCOMPARE(panel.Mode(), 3);
  QCOMPARE(panel.Repaints(), 1);
  QCOMPARE(panel.Line1()->text(), QString("erste"));
  now += 1;  // 100 ms after the last repaint
  panel.ProgressOne("dritte", 0.3);
  // At 100 ms this call is drawn in full, its text and its bar, with 0.3 shown as 30.
  QCOMPARE(panel.Repaints(), 2);
  QCOMPARE(panel.Line1()->text(), QString("dritte"));
  QCOMPARE(panel.Bar1()->Position(), 30);
  // A thousand calls within one interval repaint nothing.
  for (int i = 0; i < 1000; ++i)
    panel.ProgressOne(QString::number(i), i / 1000.0);
  // All thousand calls fall on the same clock value, so neither the counter nor the bar moves, and
  // not even the last call is drawn.
  QCOMPARE(panel.Repaints(), 2);
  QCOMPARE(panel.Bar1()->Position(), 30);
}

void ProgressPanelTest::AFractionOfMinusHalfLeavesTheBarOfTheModeShown() {
  TProgressPanel panel;
  qint64 now = 0;
  panel.SetClock([&now] { return now += 1000; });
  // Bar 1 takes the second fraction, 0.6, and bar 2 takes the first, 0.4.
  panel.ProgressBoth("a", "/b", 0.4, 0.6);
  // Mode 6 shows: -1 leaves both bars.
  panel.ProgressBoth("a", "/b", -1, -0.5);
  // Both fractions are at or below -0.5, so both bars keep their earlier positions.
  QCOMPARE(panel.Bar1()->Position(), 60);
  QCOMPARE(panel.Bar2()->Position(), 40);
  // -0.49 is a fraction (held to 0).
  panel.ProgressBoth("a", "/b", -0.49, 0.7);
  // -0.49 is above -0.5, so it sets bar 2 to 0 instead of leaving it.
  QCOMPARE(panel.Bar2()->Position(), 0);
  QCOMPARE(panel.Bar1()->Position(), 70);
  // From another mode the bar is set (to 0) even by -1.
  panel.ProgressOne("c", 0.5);
  panel.ProgressBoth("a", "/b", 0.2, -1);
  // Because mode 6 is entered from mode 4, the -1 still sets bar 1, held at 0.
  QCOMPARE(panel.Bar1()->Position(), 0);
  QCOMPARE(panel.Bar2()->Position(), 20);
}

void ProgressPanelTest::EnteringAModeFromZeroClearsTheStopRequest() {
  TProgressPanel panel;
  // Raising the request disables the stop button.
  panel.SetAbortRequested(true);
  QVERIFY(!panel.AbortButton()->isEnabled());
  // ProgressText leaves mode 0, which clears the request and enables the button again.
  panel.ProgressText("a", "b");
  QVERIFY(!panel.AbortRequested());
  QVERIFY(panel.AbortButton()->isEnabled());
  // Within the operation the request stays.
  panel.SetAbortRequested(true);
  panel.ProgressOne("c", 0.5);
  QVERIFY(panel.AbortRequested());
  // ProgressEnd clears the request as well.
  panel.ProgressEnd();
  QVERIFY(!panel.AbortRequested());
}

void ProgressPanelTest::AbortButtonRaisesTheStopRequest() {
  TProgressPanel panel;
  panel.show();
  QSignalSpy clicked(&panel, &TProgressPanel::abortClicked);
  // ProgressOne leaves mode 0, so the stop button is visible and enabled before the click.
  panel.ProgressOne("Sichere", 0.2);
  QTest::mouseClick(panel.AbortButton(), Qt::LeftButton);
  QVERIFY(panel.AbortRequested());
  QCOMPARE(clicked.count(), 1);
  // One click sets the request, emits abortClicked once and disables the button.
  QVERIFY(!panel.AbortButton()->isEnabled());  // pressed once is enough
}

void ProgressPanelTest::LongLinesAreShortenedToTheLabelWidth() {
  TProgressPanel panel;
  // At 420 pixels wide the panel is too narrow for either line.
  panel.resize(420, 120);
  panel.show();
  QVERIFY(QTest::qWaitForWindowExposed(&panel));
  const QString folder = "/home/anna/Dokumente/Projekte/Garten/2026/Frühjahr/Beete/Nordseite";
  const QString path = folder + "/Pflanzplan.pdf";
  panel.ProgressBoth(folder + folder, path, 0.1, 0.2);
  const QString line1 = panel.Line1()->text();
  const QString line2 = panel.Line2()->text();
  QVERIFY2(line1.endsWith("..."), qPrintable(line1));
  QVERIFY2(line2.endsWith(".../Pflanzplan.pdf") && line2.startsWith("/home/"), qPrintable(line2));
  // Measured with the label's real font, the shortened second line fits within the label's width.
  const QFontMetrics metrics(panel.Line2()->font());
  QVERIFY(metrics.horizontalAdvance(line2) <= panel.Line2()->width());
  // Wider, the whole path shows.
  panel.resize(1400, 120);
  // qWait(0) processes pending events so the resize reaches the labels. They are shortened again
  // from the full texts for the new width, and at 1400 pixels the whole path fits.
  QTest::qWait(0);
  QCOMPARE(panel.Line2()->text(), path);
}

QTEST_MAIN(ProgressPanelTest)
#include "progress_panel_qtest.moc"
