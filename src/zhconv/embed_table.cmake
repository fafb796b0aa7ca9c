# quillmark_embed_table(TSV <file> OUTPUT <file.cpp> SYMBOL <name>)
#
# Turns a conversion table (UTF-8, one "key<TAB>value" pair a line, LF line
# ends, listing order) into a C++ source defining
#   extern const quillmark::TablePair <name>[]; extern const std::size_t <name>Size;
# Runs at configure time; a changed TSV re-runs the configure step, so the TSV
# stays the only copy of the data. Every byte is written as a \x escape, which
# keeps the generated source plain ASCII whatever the compiler's source charset.
function(quillmark_embed_table)
  cmake_parse_arguments(ARG "" "TSV;OUTPUT;SYMBOL" "" ${ARGN})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${ARG_TSV}")
  file(READ "${ARG_TSV}" hex HEX)
  if(NOT hex MATCHES "0a$")
    message(FATAL_ERROR "${ARG_TSV}: empty, or the last line has no LF")
  endif()
  string(REGEX REPLACE "0a$" "" hex "${hex}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
  string(REPLACE "\\x0a" ";" lines "${escaped}")

  set(byte "\\\\x([1-9a-f][0-9a-f]|0[1-8bce-f])")  # any byte but NUL, TAB, LF, CR
  set(body "")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(NOT line MATCHES "^(${byte})+\\\\x09(${byte})+$")
      message(FATAL_ERROR "${ARG_TSV}:${number}: not one non-empty key, a TAB, a non-empty value")
    endif()
    string(REPLACE "\\x09" "\", \"" pair "${line}")
    string(APPEND body "    {\"${pair}\"},\n")
  endforeach()

  get_filename_component(tsvName "${ARG_TSV}" NAME)
  set(source "// Generated from ${tsvName} at configure time; edit the TSV, not this file.
#include \"zhconv/conversion_tables.h\"

namespace quillmark {

extern const TablePair ${ARG_SYMBOL}[] = {
${body}};
extern const std::size_t ${ARG_SYMBOL}Size = ${number};

}  // namespace quillmark
")
  # Rewrite only on change, so a re-configure does not recompile the table.
  file(WRITE "${ARG_OUTPUT}.tmp" "${source}")
  configure_file("${ARG_OUTPUT}.tmp" "${ARG_OUTPUT}" COPYONLY)
  file(REMOVE "${ARG_OUTPUT}.tmp")
endfunction()
