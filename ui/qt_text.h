#pragma once
// Texts between the core (UTF-8 std::string) and Qt (QString).

#include <QString>
#include <string>

#include "shell/core/texts.h"

namespace qb::ui {

inline QString Q(const std::string& text) {
  return QString::fromStdString(text);
}
inline std::string S(const QString& text) {
  return text.toStdString();
}
// A text of the text table by unit and number.
inline QString UnitText(int unit, int number) {
  return Q(LoadUnitText(unit, number));
}
// A text of the text table by its index.
inline QString TableText(int index) {
  return Q(LoadTableText(index));
}

}  // namespace qb::ui
