// The main window's drop-down menus (options and help), the tray icon and autostart.

#include <QApplication>
#include <QMenu>
#include <QToolButton>

#include "shell/core/message_box.h"
#include "shell/core/settings.h"
#include "shell/core/update_check.h"
#include "shell/windows/help.h"
#include "shell/windows/info_form.h"
#include "shell/windows/main_form.h"
#include "storage/update_http.h"
#include "ui/desktop_texts.h"
#include "ui/keyed_controls.h"
#include "ui/message_box.h"
#include "ui/progress_panel.h"
#include "ui/qt_host.h"
#include "ui/skin.h"
#include "ui/tray_icon.h"

namespace qb::windows {
namespace {

// The name of the autostart entry.
constexpr const char* kAutostartName = "Orvane Quillbank";

// Creates a keyed menu item owned by the menu and names it so it can be found by object name. It
// takes its caption from the desktop text table, is appended to the menu and is returned so the
// caller can keep and connect it.
ui::TTDBMenuItem* AddItem(QMenu* menu, const char* name, int text) {
  auto* item = new ui::TTDBMenuItem(menu);
  item->setObjectName(QString::fromLatin1(name));
  item->SetCaptionIds(kUnitDesktop, text);
  menu->addAction(item);
  return item;
}

// Where a drop-down menu opens: below its button, right edges aligned (the buttons sit at
// the window's right edge).
QPoint BelowRightAligned(const QWidget* button, QMenu* menu) {
  // The x offset is the button width minus the menu's size hint, which lines up the right edges;
  // the y offset is the button height, which puts the menu just below the button. Example: a
  // 90-wide button and a 200-wide menu give x = -110 relative to the button.
  return button->mapToGlobal(QPoint(button->width() - menu->sizeHint().width(), button->height()));
}

}  // namespace

// Builds both drop-down menus with this form as parent, so Qt frees them with the form. Every
// handler checks Busy() first and does nothing while the form is busy. optionsButton_ and
// helpButton_ must exist before this runs, because their texts are set here.
void TMainForm::BuildMenus() {
  optionsMenu_ = new QMenu(this);
  optionsMenu_->setObjectName(QStringLiteral("TFormOptionenMenu"));
  itemSettings_ = AddItem(optionsMenu_, "MI_Einstellungen", ui::kDtMenuSettings);
  itemExpert_ = AddItem(optionsMenu_, "MI_ErwModus", ui::kDtMenuExpert);
  itemUpdate_ = AddItem(optionsMenu_, "MI_Update", ui::kDtMenuUpdate);
  optionsMenu_->addSeparator();
  itemLog_ = AddItem(optionsMenu_, "MI_Protokoll", ui::kDtMenuLog);
  helpMenu_ = new QMenu(this);
  helpMenu_->setObjectName(QStringLiteral("TFormHilfeMenu"));
  itemHelp_ = AddItem(helpMenu_, "MI_Hilfe", ui::kDtMenuHelpTopic);
  itemUpdateHelp_ = AddItem(helpMenu_, "MI_UpdateHilfe", ui::kDtMenuUpdateHelp);
  helpMenu_->addSeparator();
  itemInfo_ = AddItem(helpMenu_, "MI_Info", ui::kDtMenuInfo);
  optionsButton_->setText(ui::DesktopText(ui::kDtOptions));
  helpButton_->setText(ui::DesktopText(ui::kDtHelp));

  connect(itemSettings_, &QAction::triggered, this, [this] {
    if (!Busy()) ShowSettingsLater();
  });
  // Flips the stored expert-mode setting, then refreshes the item so its picture or check mark
  // shows the new value at once.
  connect(itemExpert_, &QAction::triggered, this, [this] {
    if (Busy()) return;
    WriteSetting(kErwModus, !ReadSetting(kErwModus));
    UpdateExpertItem();
  });
  connect(itemUpdate_, &QAction::triggered, this, [this] {
    if (!Busy()) RunUpdateCheck();
  });
  connect(itemLog_, &QAction::triggered, this, [this] {
    if (!Busy()) OpenLog(this);
  });
  connect(itemHelp_, &QAction::triggered, this, [this] {
    if (!Busy()) OpenHelpTopic(kHelpTopicMain, this);
  });
  connect(itemUpdateHelp_, &QAction::triggered, this, [this] {
    if (!Busy()) OpenHelpTopic(kHelpTopicUpdate, this);
  });
  connect(itemInfo_, &QAction::triggered, this, [this] {
    if (!Busy()) ShowInfo();
  });
  // Gives the expert item its first look from the stored setting.
  UpdateExpertItem();
}

// Reflects the expert-mode setting on its menu item. When the skin has a picture for on or off,
// that picture is the icon; without one there is no icon and a plain check mark instead. The state
// is also kept as the dynamic property erwModus.
void TMainForm::UpdateExpertItem() {
  const bool on = ReadSetting(kErwModus);
  QPixmap mark = ui::tSkin::Sprite(on ? ui::tSprite::MenuChecked : ui::tSprite::MenuUnchecked);
  itemExpert_->setIcon(mark.isNull() ? QIcon() : QIcon(mark));
  // The state is also told in words, for screen readers and for a skin without pictures.
  itemExpert_->setCheckable(mark.isNull());
  itemExpert_->setChecked(on);
  itemExpert_->setProperty("erwModus", on);
}

// Works as a toggle: clicking the button while its menu is open closes the menu. Opening hides the
// help menu so only one drop-down shows, and refreshes the expert item in case the setting changed
// elsewhere.
void TMainForm::ShowOptionsMenu() {
  if (Busy()) return;
  if (optionsMenu_->isVisible()) {
    optionsMenu_->hide();
    return;
  }
  helpMenu_->hide();
  UpdateExpertItem();
  optionsMenu_->popup(BelowRightAligned(optionsButton_, optionsMenu_));
}

// Same toggle as the options menu, without the expert refresh.
void TMainForm::ShowHelpMenu() {
  if (Busy()) return;
  if (helpMenu_->isVisible()) {
    helpMenu_->hide();
    return;
  }
  optionsMenu_->hide();
  helpMenu_->popup(BelowRightAligned(helpButton_, helpMenu_));
}

// The null checks let this run before BuildMenus has made the menus.
void TMainForm::MenusAusblenden() {
  if (optionsMenu_) optionsMenu_->hide();
  if (helpMenu_) helpMenu_->hide();
}

// The settings item only shows an informational notice for now.
void TMainForm::ShowSettingsLater() {
  ui::TMessageBox::Show(this, ui::TableText(ui::kTextCaption),
                        ui::DesktopText(ui::kDtSettingsLater), kStyleInformation);
}

// The info window is made once, on first use, as a child of the form. Later calls show the same
// window again and raise it above others.
void TMainForm::ShowInfo() {
  if (!info_) info_ = new TInfoForm(this);
  info_->show();
  info_->raise();
}

// Runs the update check with an HTTP object that lives only for this call, then ends the progress
// display. It shows the text for the result code: codes at or above kUpdateRegistryWriteFailed
// appear as a warning inside the failure text, lower codes as plain information.
void TMainForm::RunUpdateCheck() {
  // Returns at once while the progress panel is busy with other work.
  if (panel_->Busy()) return;
  tWinInetUpdateHttp http;
  const std::int32_t code = CheckForUpdate(
      UpdateProductIdFromSettings(), ReadSetting(kUpdateBasis), "",
      [this](double fraction) {
        // Each progress report shows the search text and the fraction in the host's single
        // progress line, and hands the host's answer back to the check.
        return host_->ProgressOne(ui::S(ui::DesktopText(ui::kDtUpdateSearch)), fraction);
      },
      http);
  host_->ProgressEnd();
  const QString text = ui::Q(UpdateCodeText(code));
  if (code >= kUpdateRegistryWriteFailed)
    ui::TMessageBox::Show(this, ui::TableText(ui::kTextCaption),
                          ui::DesktopText(ui::kDtUpdateFailed).arg(text), kStyleWarning);
  else
    ui::TMessageBox::Show(this, ui::TableText(ui::kTextCaption), text, kStyleInformation);
}

// The autostart command is the one from the form options when that is not empty; otherwise it is
// the running executable's path as the only element.
std::vector<std::string> TMainForm::AutostartCommand() const {
  if (!options_.autostartCommand.empty()) return options_.autostartCommand;
  return {ui::S(QCoreApplication::applicationFilePath())};
}

// Applies the autostart and tray-icon settings, and may be called again after they change. The
// autostart entry is written or removed under a fixed name. The tray icon is created once; later
// calls only refresh its pictures, hint and menu. When the setting is off or no tray exists, the
// icon is deleted.
void TMainForm::HandhabeTrayIcon() {
  if (ReadSetting(kStartAuto))
    RegSetAutostart(kAutostartName, AutostartCommand());
  else
    RegRemoveAutostart(kAutostartName);
  if (ReadSetting(kTrayIcon) && TrayAvailable()) {
    // Signals are connected only when the icon is created, so repeated calls add no duplicate
    // connections.
    if (!tray_) {
      tray_ = new ui::TTrayIcon(this);
      connect(tray_, &ui::TTrayIcon::restoreChosen, this, &TMainForm::PUTIRestoreClick);
      connect(tray_, &ui::TTrayIcon::activated, this, &TMainForm::PUTIRestoreClick);
      connect(tray_, &ui::TTrayIcon::quitChosen, this, &TMainForm::PUTIBeendenClick);
      connect(tray_, &ui::TTrayIcon::menuAboutToShow, this, &TMainForm::UpdateTrayMenu);
    }
    std::vector<QIcon> frames;
    for (const QPixmap& frame : ui::tSkin::TrayFrames())
      frames.emplace_back(frame);
    // The still picture falls back to the window icon when the skin has none; the animation frames
    // come from the skin as they are.
    QPixmap still = ui::tSkin::Sprite(ui::tSprite::TrayIcon);
    tray_->SetPictures(still.isNull() ? windowIcon() : QIcon(still), frames);
    tray_->SetHint(
        ui::TableText(GetOsKind() >= kOsKindNewest ? ui::kTextTrayHint : ui::kTextTrayHintOld));
    tray_->Show();
    UpdateTrayMenu();
  } else {
    delete tray_;
    // Resetting the pointer makes the next call create a fresh icon. Deleting a null pointer does
    // nothing, so this branch also works when no icon exists.
    tray_ = nullptr;
  }
}

}  // namespace qb::windows
