/*
 * Gives the whole application one look: the Fusion style when it can be created, a palette built
 * from the shared colours, and an application-wide stylesheet for push buttons, menus and tool
 * buttons. Call it once on the application, before windows are shown, so every widget starts with
 * these settings.
 */
#include "ui/look.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

#include "ui/palette.h"

namespace qb::ui {

void ApplyLook(QApplication& application) {
  // When Fusion cannot be created, the platform's current style stays and only the palette and
  // stylesheet apply.
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
    application.setStyle(fusion);
  QPalette palette;
  palette.setColor(QPalette::Window, kSurface);
  palette.setColor(QPalette::WindowText, kInk);
  palette.setColor(QPalette::Base, kPanel);
  palette.setColor(QPalette::AlternateBase, kSurface);
  palette.setColor(QPalette::Text, kInk);
  palette.setColor(QPalette::Button, kPanel);
  palette.setColor(QPalette::ButtonText, kInk);
  palette.setColor(QPalette::Highlight, kAccentBackup);
  palette.setColor(QPalette::HighlightedText, Qt::white);
  palette.setColor(QPalette::ToolTipBase, kPanel);
  palette.setColor(QPalette::ToolTipText, kInk);
  // Disabled text in the window, button and entry roles uses the muted ink instead of the
  // palette's default greying.
  palette.setColor(QPalette::Disabled, QPalette::WindowText, kMutedInk);
  palette.setColor(QPalette::Disabled, QPalette::ButtonText, kMutedInk);
  palette.setColor(QPalette::Disabled, QPalette::Text, kMutedInk);
  application.setPalette(palette);
  // The stylesheet writes its colours as hex literals, most of them the palette's own values
  // (#1F2A33 is kInk, #1C6E8C kAccentBackup, #D9DEE4 kLine), so a colour changed in palette.h must
  // be changed here too. A button takes the accent or danger look through a dynamic property, e.g.
  // setProperty("accent", true), set before the widget is polished. Tool buttons with menus lose
  // their arrow through menu-indicator.
  application.setStyleSheet(QStringLiteral(
      "QPushButton { background: #FFFFFF; color: #1F2A33; border: 1px solid #D9DEE4;"
      "  border-radius: 6px; padding: 6px 14px; min-height: 20px; }"
      "QPushButton:default { border: 2px solid #1C6E8C; }"
      "QPushButton:hover { border-color: #1C6E8C; }"
      "QPushButton:pressed { background: #D9DEE4; }"
      "QPushButton:disabled { color: #4A5763; background: #F6F7F9; }"
      "QPushButton[accent=\"true\"] { background: #1C6E8C; color: #FFFFFF;"
      "  border-color: #1C6E8C; font-weight: bold; }"
      "QPushButton[accent=\"true\"]:hover { background: #175D77; }"
      "QPushButton[accent=\"true\"]:disabled { background: #D9DEE4; color: #4A5763;"
      "  border-color: #D9DEE4; }"
      "QPushButton[danger=\"true\"] { color: #B3261E; border-color: #B3261E; }"
      "QMenu { background: #FFFFFF; border: 1px solid #D9DEE4; padding: 6px 0; }"
      "QMenu::item { padding: 6px 24px 6px 12px; color: #1F2A33; }"
      "QMenu::item:selected { background: #1C6E8C; color: #FFFFFF; }"
      "QMenu::item:disabled { color: #4A5763; }"
      "QMenu::icon { padding-left: 8px; }"
      "QMenu::separator { height: 1px; background: #D9DEE4; margin: 4px 8px; }"
      "QToolButton { border: 1px solid transparent; border-radius: 6px; padding: 4px; }"
      "QToolButton:hover { border-color: #D9DEE4; background: #FFFFFF; }"
      "QToolButton::menu-indicator { image: none; }"));
}

}  // namespace qb::ui
