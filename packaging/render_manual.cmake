# The manual page as plain text, for the Windows package:
#   cmake -DGROFF=groff -DPAGE=tikvor.1 -DTEXT=tikvor.txt -P render_manual.cmake
execute_process(COMMAND ${GROFF} -man -Tascii -P-c -P-b -P-o -P-u ${PAGE}
    OUTPUT_FILE ${TEXT} ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT errors STREQUAL "")
    file(REMOVE ${TEXT})
    message(FATAL_ERROR "groff could not render ${PAGE}: ${errors}")
endif()
