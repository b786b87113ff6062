#pragma once
// The program's look on the application: the Fusion style with our palette (surface,
// panel, ink, accent) and flat buttons and menus with 6 px corners.

class QApplication;

namespace qb::ui {

void ApplyLook(QApplication& application);

}  // namespace qb::ui
