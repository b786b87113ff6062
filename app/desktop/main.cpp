// quillbank: the desktop program.

#include "shell/windows/desktop_program.h"

int main(int argc, char** argv) {
  return qb::windows::RunDesktopProgram(argc, argv);
}
