#pragma once
// The desktop program's entry: its command line, the single-instance rule and "-suicide",
// the main window's life, and the screenshot mode.
//
//   quillbank [--home ORDNER] [--config DATEI] [-suicide] [--bildschirmfotos ORDNER]

namespace qb::windows {

int RunDesktopProgram(int argc, char** argv);

}  // namespace qb::windows
