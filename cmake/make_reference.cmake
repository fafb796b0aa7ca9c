# cmake -DCLI=<quillmark-cli> -DKIND=man|bash|zsh -DOUTPUT=<file>
#       [-DTEMPLATE=<page.in> -DVERSION=<version>] -P make_reference.cmake
# Writes the program's own reference of its commands; for the man page it
# fills the template's @COMMANDS@, version and date (the build's, or
# SOURCE_DATE_EPOCH's for a reproducible package).
execute_process(COMMAND ${CLI} --print-reference ${KIND}
                OUTPUT_VARIABLE text RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${CLI} --print-reference ${KIND} failed (${status}): ${errors}")
endif()
if(TEMPLATE)
  file(READ ${TEMPLATE} page)
  string(TIMESTAMP date "%Y-%m-%d" UTC)
  string(REPLACE "@COMMANDS@\n" "${text}" page "${page}")
  string(REPLACE "@QUILLMARK_VERSION@" "${VERSION}" page "${page}")
  string(REPLACE "@MAN_DATE@" "${date}" page "${page}")
  set(text "${page}")
endif()
file(WRITE ${OUTPUT}.new "${text}")
file(RENAME ${OUTPUT}.new ${OUTPUT})
