# Writes the man page of tarvolique-index with help2man from the program's own help: the
# general help, and a COMMANDS section made of every listed command's `COMMAND --help`, turned
# into man macros (paragraphs, option lists, bullets) so that man fills it to any width.
# Usage: cmake -DTOOL=<tarvolique-index> -DHELP2MAN=<help2man> -DINCLUDE=<h2m> -DWORK=<dir>
#              -DOUTPUT=<page.1> -P index_man_page.cmake
foreach(var TOOL HELP2MAN INCLUDE WORK OUTPUT)
  if(NOT ${var})
    message(FATAL_ERROR "index_man_page: pass -D${var}=...")
  endif()
endforeach()

execute_process(COMMAND ${TOOL} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "index_man_page: ${TOOL} --help failed")
endif()

# The command names: the first word of each line of the "Commands:" list.
string(REGEX MATCH "\nCommands:\n([^\n]+\n)+" listing "${help}")
string(REGEX MATCHALL "\n  [a-z][a-z-]*" names "${listing}")
set(section "[COMMANDS]\n")
foreach(name IN LISTS names)
  string(STRIP "${name}" name)
  execute_process(COMMAND ${TOOL} ${name} --help OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "index_man_page: ${TOOL} ${name} --help failed")
  endif()
  # In roff: backslashes and minus signs escaped, no line read as a request.
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  # One line at a time (semicolons of the text kept out of CMake's list).
  string(REPLACE ";" "@SEMICOLON@" text "${text}")
  string(REGEX REPLACE "\n$" "" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(roff ".SS ${name}\n")
  set(in_item FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^Usage: (.*)$")
      string(APPEND roff ".PP\n.B ${CMAKE_MATCH_1}\n.br\n")
    elseif(line STREQUAL "")
      string(APPEND roff ".PP\n")
      set(in_item FALSE)
    elseif(line MATCHES "^  (\\\\-[^ ]+(, \\\\-\\\\-[^ ]+)?)  +(.*)$")
      # An option and what it does: a tagged paragraph.
      string(APPEND roff ".TP\n.B ${CMAKE_MATCH_1}\n${CMAKE_MATCH_3}\n")
      set(in_item TRUE)
    elseif(line MATCHES "^  \\\\- (.*)$")
      string(APPEND roff ".IP \\(bu 2\n${CMAKE_MATCH_1}\n")
      set(in_item TRUE)
    elseif(line MATCHES "^ +(.*)$")
      string(APPEND roff "${CMAKE_MATCH_1}\n")
    else()
      if(in_item)
        string(APPEND roff ".PP\n")
        set(in_item FALSE)
      endif()
      string(APPEND roff "${line}\n")
    endif()
  endforeach()
  string(REPLACE "@SEMICOLON@" ";" roff "${roff}")
  string(APPEND section "${roff}")
endforeach()

file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/commands.h2m "${section}")
execute_process(
  COMMAND ${HELP2MAN} --no-info --section=1 --include=${INCLUDE}
          --include=${WORK}/commands.h2m --output=${OUTPUT}.partial ${TOOL}
  RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "index_man_page: help2man failed: ${errors}")
endif()

# help2man files the help's "Exit status:" list under OPTIONS; it is a section of its own, and
# goes before ENVIRONMENT (which the include file gives).
file(READ ${OUTPUT}.partial page)
string(FIND "${page}" ".SS \"Exit status:\"\n" start)
if(start LESS 0)
  message(FATAL_ERROR "index_man_page: no exit status in the help")
endif()
string(SUBSTRING "${page}" ${start} -1 rest)
string(FIND "${rest}" "\n.SH " length)
math(EXPR length "${length} + 1")
string(SUBSTRING "${rest}" 0 ${length} block)
string(REPLACE "${block}" "" page "${page}")
string(REPLACE ".SS \"Exit status:\"\n" ".SH \"EXIT STATUS\"\n" block "${block}")
string(FIND "${page}" ".SH ENVIRONMENT\n" at)
if(at LESS 0)
  message(FATAL_ERROR "index_man_page: the include file gives no ENVIRONMENT section")
endif()
string(SUBSTRING "${page}" 0 ${at} before)
string(SUBSTRING "${page}" ${at} -1 after)
file(WRITE ${OUTPUT}.partial "${before}${block}${after}")
file(RENAME ${OUTPUT}.partial ${OUTPUT})
