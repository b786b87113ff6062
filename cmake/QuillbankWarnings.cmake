# Warnings are errors everywhere in the project's own code.
function(quillbank_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Werror)
  # GCC 12 reports false -Wrestrict overlaps inside std::string concatenation when
  # optimising (GCC bug 105329), and false -Wmaybe-uninitialized inside libstdc++'s
  # <regex> and <functional> when optimising with the sanitizers (GCC bug 105562); both
  # stay warnings there but do not stop the build.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict -Wno-error=maybe-uninitialized)
  endif()
endfunction()
