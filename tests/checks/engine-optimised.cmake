# The engine inside the library was compiled optimised (-O2, -O3 or -Os).
#
# GCC at -O2, -O3 and -Os clones and splits functions (ipa-cp, ipa-sra, partial
# inlining, hot/cold splitting) and names the copies with the suffixes
# .constprop, .isra, .part and .cold; at -O0 and -O1 it makes none.  The
# engine is a quarter of a million lines of C, so an optimised build always
# leaves many such local symbols of the engine's own functions in the
# library's symbol table.  A stripped library, or one built by another
# compiler, cannot be judged this way; the check then says so and passes.
#
#   cmake -DLIBRARY=<libsqlbridge.so> -P engine-optimised.cmake

cmake_minimum_required(VERSION 3.21)

if(NOT LIBRARY OR NOT EXISTS "${LIBRARY}")
  message(FATAL_ERROR "LIBRARY must name the built libsqlbridge.so (got '${LIBRARY}')")
endif()
find_program(READELF NAMES readelf REQUIRED)

execute_process(COMMAND "${READELF}" --string-dump=.comment "${LIBRARY}"
  OUTPUT_VARIABLE comment ERROR_QUIET)
if(comment MATCHES "([^]\n]*clang[^\n]*)")
  string(STRIP "${CMAKE_MATCH_1}" compiler)
  message("figure: engine optimisation: not measurable, the library was built by ${compiler}")
  return()
endif()

execute_process(COMMAND "${READELF}" --syms --wide "${LIBRARY}"
  RESULT_VARIABLE result OUTPUT_VARIABLE table ERROR_VARIABLE error)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "readelf --syms failed: ${error}")
endif()
if(NOT table MATCHES "Symbol table '\\.symtab'")
  message("figure: engine optimisation: not measurable, the library is stripped (no .symtab)")
  return()
endif()

# Local functions whose names are the engine's: its internal sqlite3 calls and
# the b-tree, pager, VM, file layer, full-text, R-Tree and JSON code.
string(REGEX MATCHALL
  " FUNC +LOCAL +[A-Z]+ +[0-9]+ (sqlite3|btree|pager|vdbe|unix|fts3|fts5|rtree|json)[A-Za-z0-9_]*\\.(constprop|isra|part|cold)"
  clones "${table}")
list(LENGTH clones clone_count)
set(minimum 20)
message("figure: engine functions cloned or split by the optimiser in ${LIBRARY}: ${clone_count} "
        "(an optimised build has at least ${minimum}; -O0 and -O1 have none)")
if(clone_count LESS minimum)
  message(FATAL_ERROR "the engine was not compiled optimised (at -O0 or -O1 instead of -O2 or more)")
endif()
message("engine optimisation: as expected")
