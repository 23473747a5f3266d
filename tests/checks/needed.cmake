# The library needs only the host's libc, math, threads, dynamic-loading and
# GCC unwinder libraries and the dynamic loader; the C++ runtime is linked in,
# so libstdc++ is never needed.
#
#   cmake -DLIBRARY=<libsqlbridge.so> -P needed.cmake

cmake_minimum_required(VERSION 3.21)

if(NOT LIBRARY OR NOT EXISTS "${LIBRARY}")
  message(FATAL_ERROR "LIBRARY must name the built libsqlbridge.so (got '${LIBRARY}')")
endif()
find_program(READELF NAMES readelf REQUIRED)

execute_process(COMMAND "${READELF}" --dynamic --wide "${LIBRARY}"
  RESULT_VARIABLE result OUTPUT_VARIABLE table ERROR_VARIABLE error)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "readelf --dynamic failed: ${error}")
endif()

string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]+\\]" entries "${table}")
set(needed)
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "^.*\\[([^]]+)\\]$" "\\1" name "${entry}")
  list(APPEND needed "${name}")
endforeach()
string(REPLACE ";" ", " shown "${needed}")
message("figure: NEEDED by ${LIBRARY}: ${shown}")

set(allowed
  "^libc\\.so\\.6$"
  "^libm\\.so\\.6$"
  "^libgcc_s\\.so\\.1$"
  "^libpthread\\.so\\.0$"
  "^libdl\\.so\\.2$"
  "^ld-linux-x86-64\\.so\\.2$"
  "^ld-linux\\.so\\.2$")
set(faults)
if(NOT needed)
  list(APPEND faults "no NEEDED entry at all (not a dynamically linked library?)")
endif()
if(NOT "libc.so.6" IN_LIST needed)
  list(APPEND faults "libc.so.6 is not named")
endif()
foreach(name IN LISTS needed)
  if(name MATCHES "^libstdc\\+\\+")
    list(APPEND faults "${name}: the C++ runtime is to be linked in statically")
    continue()
  endif()
  set(known FALSE)
  foreach(pattern IN LISTS allowed)
    if(name MATCHES "${pattern}")
      set(known TRUE)
    endif()
  endforeach()
  if(NOT known)
    list(APPEND faults "${name}: not one of the host libraries the library may need")
  endif()
endforeach()

if(faults)
  string(REPLACE ";" "\n  " report "${faults}")
  message(FATAL_ERROR "the needed libraries are wrong:\n  ${report}")
endif()
message("needed libraries: as expected")
