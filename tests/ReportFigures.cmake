# Runs a command, and prints the lines of its output that hold what it
# measured once more behind "figure: ", the prefix test.sh picks figures out
# of ctest's log by; for tools whose own wording cannot carry it.  Fails when
# the command does.
#
#   cmake -DFIGURES=<regular expression a figure line starts with>
#         -P ReportFigures.cmake -- <command> [<argument>...]

cmake_minimum_required(VERSION 3.21)

set(command)
set(after_separator FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  if(after_separator)
    string(REPLACE ";" "\\;" argument "${CMAKE_ARGV${i}}")
    list(APPEND command "${argument}")
  elseif(CMAKE_ARGV${i} STREQUAL "--")
    set(after_separator TRUE)
  endif()
endforeach()
if(command STREQUAL "" OR "${FIGURES}" STREQUAL "")
  message(FATAL_ERROR "usage: cmake -DFIGURES=<regex> -P ReportFigures.cmake -- <command> [<argument>...]")
endif()

execute_process(COMMAND ${command}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output
  ECHO_OUTPUT_VARIABLE
  ECHO_ERROR_VARIABLE)

string(REGEX MATCHALL "\n${FIGURES}[^\n]*" figures "\n${output}")
foreach(figure IN LISTS figures)
  string(SUBSTRING "${figure}" 1 -1 figure)
  message("figure: ${figure}")
endforeach()
if(NOT result EQUAL 0)
  list(GET command 0 program)
  message(FATAL_ERROR "${program} failed: ${result}")
endif()
