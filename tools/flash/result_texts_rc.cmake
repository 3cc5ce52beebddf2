# Writes zylflash's string resources from the kit's one table of result
# codes (the ZYLUSB_RESULT_CODES rows of include/zylusb_result.h): the text
# of code N under the identifier N + 10000.
#
#   cmake -DHEADER=<zylusb_result.h> -DOUTPUT=<file.rc> -P result_texts_rc.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT HEADER OR NOT OUTPUT)
  message(FATAL_ERROR "result_texts_rc.cmake: HEADER and OUTPUT are needed")
endif()

file(READ ${HEADER} header)
# The table: the #define line and its continued lines (each ends in a
# backslash; the last row does not).
if(NOT header MATCHES "#define ZYLUSB_RESULT_CODES\\(X\\) *\\\\\n(([^\n]*\\\\\n)*[^\n]*\n)")
  message(FATAL_ERROR "result_texts_rc.cmake: no ZYLUSB_RESULT_CODES table in ${HEADER}")
endif()
set(table "${CMAKE_MATCH_1}")
set(rows "")
set(count 0)
# Row by row without CMake lists (a backslash or semicolon in a text would
# change a list).
while(NOT table STREQUAL "")
  string(FIND "${table}" "\n" end)
  string(SUBSTRING "${table}" 0 ${end} line)
  math(EXPR next "${end} + 1")
  string(SUBSTRING "${table}" ${next} -1 table)
  if(NOT line MATCHES "^ *X\\(([A-Z0-9_]+), ([0-9]+), \"([^\"]*)\"\\) *\\\\?$")
    message(FATAL_ERROR "result_texts_rc.cmake: cannot read the row: ${line}")
  endif()
  set(code "${CMAKE_MATCH_2}")
  set(text "${CMAKE_MATCH_3}")
  # C escapes would need translating into the resource compiler's: the table
  # has none, and a row that brings one stops the build instead of giving a
  # different text.
  if(text MATCHES "\\\\")
    message(FATAL_ERROR "result_texts_rc.cmake: a text with a backslash: ${line}")
  endif()
  math(EXPR id "${code} + 10000")
  if(id GREATER 65535)
    message(FATAL_ERROR "result_texts_rc.cmake: code ${code} is beyond the 16-bit identifiers")
  endif()
  string(APPEND rows "    ${id}, \"${text}\"\n")
  math(EXPR count "${count} + 1")
endwhile()

file(STRINGS ${HEADER} declared REGEX "^#define ZYLUSB_RESULT_TEXT_COUNT [0-9]+$")
string(REGEX REPLACE ".* " "" declared "${declared}")
if(NOT count EQUAL declared)
  message(FATAL_ERROR "result_texts_rc.cmake: read ${count} rows, the header declares ${declared}")
endif()

# Language neutral, so that the texts are found whatever the user's language.
file(CONFIGURE OUTPUT ${OUTPUT} @ONLY CONTENT
"// Generated from zylusb_result.h by result_texts_rc.cmake: do not edit.
LANGUAGE 0, 0
STRINGTABLE
BEGIN
@rows@END
")
