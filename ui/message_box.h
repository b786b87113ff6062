#pragma once
// The program's message boxes: caption, text and the style flags of
// shell/core/message_box.h (buttons, icon, default button, on top) shown as a QMessageBox,
// answered with the modal results (1 OK, 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No).
//
// Tests set the next answers: a box whose answer is queued is not shown, it is recorded and
// answered at once.

#include <QString>
#include <memory>
#include <string>
#include <vector>

class QMessageBox;
class QWidget;

namespace qb::ui {

class TMessageBox {
 public:
  // Shows the box modally over `parent` (may be null) and returns its modal result.
  static int Show(QWidget* parent, const std::string& caption, const std::string& text,
                  unsigned style);
  static int Show(QWidget* parent, const QString& caption, const QString& text, unsigned style);
  // The box of a style, made and not shown (Show uses it; screenshots show it).
  static std::unique_ptr<QMessageBox> Build(QWidget* parent, const QString& caption,
                                            const QString& text, unsigned style);

  // ---- for tests ----
  // The next box is answered with `result` without being shown.
  static void QueueAnswer(int result);
  static void ClearAnswers();
  // The queued answers not used yet.
  static int PendingAnswers();
  // Unattended (tests): a box without a queued answer is not shown either; it gets the
  // answer nobody gives (OK where that is the only button, else Cancel, No or Abort).
  static void SetUnattended(bool unattended);
  // Every box asked for since the last ClearAsked, in order.
  struct tAsked {
    std::string caption;
    std::string text;
    unsigned style = 0;
  };
  static const std::vector<tAsked>& Asked();
  static void ClearAsked();
};

}  // namespace qb::ui
