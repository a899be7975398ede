# Sets a manual page as plain text with CR LF line ends, for systems without man.
#   cmake -DGROFF=groff -DPAGE=leftrem.1 -DTEXT=leftrem.txt -P text_page.cmake
execute_process(COMMAND ${GROFF} -man -Tascii -P-cbou ${PAGE} OUTPUT_VARIABLE text
                RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR text STREQUAL "")
  message(FATAL_ERROR "${GROFF} could not set ${PAGE} (status ${status})")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${TEXT} "${text}")
