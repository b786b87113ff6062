# Turns a UTF-8 data file of the project into a C++ source that holds its bytes,
# so that the program carries the file inside itself.
function(quillbank_embed_text input output symbol)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DSYMBOL=${symbol}
            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/EmbedFile.cmake
    DEPENDS ${input} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/EmbedFile.cmake
    COMMENT "Embedding ${input}")
endfunction()
