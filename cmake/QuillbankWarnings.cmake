# Warnings are errors everywhere in the project's own code.
function(quillbank_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Werror)
endfunction()
