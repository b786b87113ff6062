#pragma once
// The skin: every picture the windows draw, loaded once at start from the picture
// databases "qbp1.cpd" and "qbp2.cpd" (see ui/skin_atlas.h for what lies where).
//
// The databases are looked up in the program (data) directory first, then in the shared
// data directory of an installed program (<prefix>/share/quillbank), then in the data/
// folder of the build tree, where the build writes them.
//
// Every picture is stored at twice its logical size; the pixmaps handed out carry a device
// pixel ratio of 2, so their size() is twice and their deviceIndependentSize() once the
// logical size. Drawn at 100 % they are scaled down: draw them with
// QPainter::SmoothPixmapTransform set.
//
// The mode buttons (176 × 36) carry their icon at the left and leave the room from x = 38
// for the window's label text (ink; white on the Pressed state). Their Disabled state is the button
// of the mode shown, which cannot be pressed: it is drawn as the current mode (tinted in the mode's
// colour).

#include <QColor>
#include <QPixmap>
#include <string>
#include <vector>

#include "ui/skin_atlas.h"

namespace qb::ui {

// The frames of a busy animation kind 1..6: intro, looping middle part, outro (70 × 70
// each).
struct tKnobAnimation {
  std::vector<QPixmap> intro, loop, outro;
};

class tSkin {
 public:
  // Loads qbp1.cpd and qbp2.cpd (data directory first, then the shipped data folder); false
  // with a reason when a file or a picture is missing or damaged (the program then shows
  // its message 193 and ends). A failed load keeps what an earlier load gave.
  static bool Load(std::string& error);
  // The same from the given folders only, searched in their order.
  static bool LoadFrom(const std::vector<std::string>& folders, std::string& error);
  static bool Loaded();
  // The folders Load searches, in their order.
  static std::vector<std::string> SearchFolders();

  // The picture of a sprite (device pixel ratio 2); a null pixmap before a successful load.
  static QPixmap Sprite(tSprite sprite);
  // The sprite in one colour: every pixel takes `colour` and keeps its own coverage (for an
  // icon drawn white on an accent-coloured button, or greyed when disabled). Null before a
  // successful load.
  static QPixmap Tinted(tSprite sprite, const QColor& colour);
  // The frames of busy animation `kind` 1..6 (empty frames for another kind or before a
  // successful load).
  static const tKnobAnimation& Knob(int kind);
  // The tray icon's animation frames (22 × 22).
  static const std::vector<QPixmap>& TrayFrames();
};

}  // namespace qb::ui
