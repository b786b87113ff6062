#pragma once

namespace qb {

// How far rules cover a folder, for marking folders in the views.
enum tCoverage : int {
  covNone = 0,     // no file of the folder is selected
  covPartial = 1,  // some files of the folder or of folders below it are selected
  covFull = 2      // every file of the folder is selected
};

}  // namespace qb
