#pragma once
// Where the program keeps its writable files (index, account file, log) and where it
// finds the read-only files it ships.

#include <string>

namespace qb {

// $QUILLBANK_HOME if set, else $XDG_DATA_HOME/quillbank, else ~/.local/share/quillbank.
// Without trailing "/". Does not create the folder.
std::string DataDirectoryFromEnvironment();

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute path, else
// ~/.config. Without trailing "/". Does not create the folder.
std::string ConfigDirectoryFromEnvironment();

// The folder of the running executable (empty when it cannot be found).
std::string ExecutableDirectory();

// Where shipped read-only files are looked up after the data directory:
// <prefix>/share/quillbank for an installed program, else the project's data/ folder
// beside the build tree.
std::string SharedDataDirectory();

}  // namespace qb
