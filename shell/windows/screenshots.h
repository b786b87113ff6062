#pragma once
// The screenshot mode ("quillbank --bildschirmfotos ORDNER"): writes a PNG of every window
// and state of the desktop program into a folder, for people to review the look (at 100 %
// and, with QT_SCALE_FACTOR=2, at 200 %). With `sample` it works on a sample installation in
// a temporary folder of its own (data folder, settings file and autostart folder), else on
// the installation of the program directory. It never contacts a server.

#include <string>

namespace qb::windows {

// Writes the screenshots into `folder`; 0 when all were written.
int TakeScreenshots(const std::string& folder, bool sample);

}  // namespace qb::windows
