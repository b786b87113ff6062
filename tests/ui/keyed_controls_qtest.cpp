// Controls that fill their texts from the text table, and the translation of a window.

#include <QMenu>
#include <QtTest>

#include "shell/core/texts.h"
#include "ui/desktop_texts.h"
#include "ui/keyed_controls.h"

using namespace qb;
using namespace qb::ui;

class KeyedControlsTest : public QObject {
  Q_OBJECT

 private slots:
  void EveryControlFillsItsCaptionAndHint();
  void AnUnsetKeyKeepsTheDesignedText();
  void RadioGroupMakesOneButtonPerLine();
  void UppercaseFlagRefillsAtOnce();
  void TranslateWindowRefillsEveryKeyedControl();
  void EveryTextOfOursExists();
};

// Each call fills the text at once from its (unit, index) pair. The group box shows that text as
// its title, and the menu item's hint becomes its tooltip.
void KeyedControlsTest::EveryControlFillsItsCaptionAndHint() {
  QWidget window;
  // Every control is owned by the window or the menu and is deleted with it.
  auto* label = new TTDBLabel(&window);
  auto* button = new TTDBButton(&window);
  auto* check = new TTDBCheckBox(&window);
  auto* group = new TTDBGroupBox(&window);
  auto* radio = new TTDBRadioButton(&window);
  QMenu menu;
  auto* item = new TTDBMenuItem(&menu);
  label->SetCaptionIds(kUnitMainWindow, 11);
  button->SetCaptionIds(kUnitRules, 2);
  check->SetCaptionIds(kUnitRules, 3);
  group->SetCaptionIds(kUnitShared, 0);
  radio->SetCaptionIds(kUnitRules, 7);
  // The menu item takes a caption and a hint, each from its own pair.
  item->SetCaptionIds(kUnitDesktop, kDtTrayQuit);
  item->SetHintIds(kUnitDesktop, kDtTrayRestore);
  QCOMPARE(label->text(), QString("Anzahl gesicherter Dateien:"));
  QCOMPARE(button->text(), QString("sofort"));
  QCOMPARE(check->text(), QString("täglich"));
  QCOMPARE(group->title(), QString("Orvane Rechenzentrum"));
  QCOMPARE(radio->text(), QString("einmal"));
  QCOMPARE(item->text(), QString("Beenden"));
  QCOMPARE(item->toolTip(), QString("Wiederherstellen"));
  // A unit that is not in the table reads from base 0.
  label->SetCaptionIds(99, 161);
  QCOMPARE(label->text(), QString("Orvane Quillbank"));
}

void KeyedControlsTest::AnUnsetKeyKeepsTheDesignedText() {
  TTDBButton button;
  button.setText("Entwurf");
  // A pair with a negative unit or index is unset: SetCaptionIds leaves the text alone, and so
  // does Translate later.
  button.SetCaptionIds(-1, 5);
  QCOMPARE(button.text(), QString("Entwurf"));
  button.SetCaptionIds(kUnitRules, -1);
  QCOMPARE(button.text(), QString("Entwurf"));
  button.Translate();
  QCOMPARE(button.text(), QString("Entwurf"));
}

void KeyedControlsTest::RadioGroupMakesOneButtonPerLine() {
  TTDBRadioGroup group;
  // SetItems splits the string at each newline and makes one radio button per line.
  group.SetItems("eins\nzwei");
  QCOMPARE(group.Items(), (QStringList{"eins", "zwei"}));
  // Index 1 is the second line, "zwei".
  group.SetItemIndex(1);
  QCOMPARE(group.ItemIndex(), 1);
  group.SetItems("a\nb\nc");  // the checked index stays
  QCOMPARE(group.Items().size(), 3);
  QCOMPARE(group.ItemIndex(), 1);
}

void KeyedControlsTest::UppercaseFlagRefillsAtOnce() {
  TTDBLabel keyed;
  keyed.SetCaptionIds(kUnitRules, 4);
  // Setting the flag refills the text in upper case straight away, and clearing it refills from
  // the table in the table's own case.
  keyed.SetCaptionUppercase(true);
  QCOMPARE(keyed.text(), QString("WÖCHENTLICH"));
  keyed.SetCaptionUppercase(false);
  QCOMPARE(keyed.text(), QString("wöchentlich"));
  TTDBLabel designed;
  designed.setText("Entwurf");
  // A label without a pair upper-cases the text it was given by setText.
  designed.SetCaptionUppercase(true);
  QCOMPARE(designed.text(), QString("ENTWURF"));
}

void KeyedControlsTest::TranslateWindowRefillsEveryKeyedControl() {
  QWidget window;
  auto* inner = new QWidget(&window);
  auto* label = new TTDBLabel(inner);  // a grandchild
  label->SetCaptionIds(kUnitRules, 2);
  auto* plain = new QLabel("bleibt", &window);
  auto* button = new TTDBButton(&window);
  button->SetCaptionIds(kUnitRules, 3);
  // Both keyed texts are overwritten, so only a refill from the table can bring back the expected
  // texts.
  label->setText("verstellt");
  button->setText("verstellt");
  // TranslateWindow reaches the grandchild as well as the direct children and skips the plain
  // QLabel. It returns how many keyed controls it refilled, here 2.
  QCOMPARE(TranslateWindow(&window), 2);
  QCOMPARE(label->text(), QString("sofort"));
  QCOMPARE(button->text(), QString("täglich"));
  QCOMPARE(plain->text(), QString("bleibt"));
}

void KeyedControlsTest::EveryTextOfOursExists() {
  // Every desktop text from 1 to kDtLastText must be non-empty, and a failure names the number
  // that is empty.
  for (int number = 1; number <= kDtLastText; ++number)
    QVERIFY2(!DesktopText(number).isEmpty(), qPrintable(QString::number(number)));
  // The table indices listed here must have texts too.
  for (int index : {kTextStoredFiles, kTextCaption, kTextCloseQuestion, kTextPicturesMissing,
                    kTextTrayHint, kTextInternetLibrary})
    QVERIFY(!TableText(index).isEmpty());
}

QTEST_MAIN(KeyedControlsTest)
#include "keyed_controls_qtest.moc"
