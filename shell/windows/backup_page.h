#pragma once
// The backup mode's page of the main window: the six rule sets. For now it shows each set
// with its schedule picture and the number of its rules; the rule list, the shell views and
// dragging files onto the rules join it later.

#include <QWidget>
#include <array>

class QLabel;

namespace qb {
class tRegelRoot;
}

namespace qb::windows {

class TBackupPage : public QWidget {
  Q_OBJECT
 public:
  explicit TBackupPage(QWidget* parent = nullptr);

  // Takes the schedule pictures of the skin (once it is loaded).
  void ApplySkin();
  // Shows the rule sets of `rules` (null: the trees are being replaced; nothing is kept).
  void ShowRules(const tRegelRoot* rules);
  // The rule set shown (1..6; "täglich" after the start).
  void SelectRuleSet(int kind);
  int ActiveRuleSet() const { return active_; }
  // How many rules the six sets hold together (as last shown).
  int RuleCount() const { return total_; }

 private:
  struct tSetRow {
    QLabel* picture = nullptr;
    QLabel* name = nullptr;
    QLabel* count = nullptr;
    QWidget* row = nullptr;
  };
  void MarkActive();

  std::array<tSetRow, 6> rows_{};
  int active_ = 2;
  int total_ = 0;
};

}  // namespace qb::windows
