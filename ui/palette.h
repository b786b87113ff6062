#pragma once
// The colours of the program's look, named once.

#include <QColor>

namespace qb::ui {

inline const QColor kInk{0x1F, 0x2A, 0x33};
inline const QColor kSurface{0xF6, 0xF7, 0xF9};
inline const QColor kPanel{0xFF, 0xFF, 0xFF};
inline const QColor kLine{0xD9, 0xDE, 0xE4};
inline const QColor kAccentBackup{0x1C, 0x6E, 0x8C};
inline const QColor kAccentRestore{0x2E, 0x7D, 0x4F};
inline const QColor kWarning{0xC9, 0x82, 0x2B};
inline const QColor kDanger{0xB3, 0x26, 0x1E};
// Secondary text on the surface (contrast above 4.5:1 on kSurface and kPanel).
inline const QColor kMutedInk{0x4A, 0x57, 0x63};

}  // namespace qb::ui
