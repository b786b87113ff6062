#pragma once
// Shortening of the progress lines to the width of their labels. Widths come from a
// measure (the label's font metrics in the program; tests count characters).

#include <QString>
#include <functional>

namespace qb::ui {

using tTextMeasure = std::function<int(const QString&)>;

// The text as it is when it fits `width`; else the longest beginning that fits with "..."
// after it ("..." alone, or nothing, when not even that fits).
QString ShortenEnd(const QString& text, int width, const tTextMeasure& measure);

// A path as it is when it fits; else its last component kept behind ".../" and the front cut
// to the remaining width ("/home/an.../bericht.txt"). When even ".../" and the last
// component do not fit, those are shortened with "..." at the end. A text without "/" is
// shortened as ShortenEnd does.
QString ShortenPath(const QString& path, int width, const tTextMeasure& measure);

}  // namespace qb::ui
