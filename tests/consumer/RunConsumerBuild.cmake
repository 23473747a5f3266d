# Configures and builds the application in this directory, which adds the
# library with add_subdirectory, and runs its program, which loads the
# libsqlbridge.so built there.  Inside another build the library must
# look for no Java compiler or launcher, JUnit, GoogleTest, Python, Valgrind
# or npm, and keep its tests, benchmark, jars and install rules off.
#
#   cmake -DWORK_DIR=<dir> -DSQLITE_DIR=<amalgamation> -DJAVA_HOME=<JDK>
#         [-DGENERATOR=<generator>] [-DMAKE_PROGRAM=<path>]
#         [-DC_COMPILER=<path>] [-DCXX_COMPILER=<path>] -P RunConsumerBuild.cmake

cmake_minimum_required(VERSION 3.21)

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result})")
  endif()
endfunction()

set(binary "${WORK_DIR}/build")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

# The engine's sources come from the build that runs this; nothing is fetched.
set(configure "${CMAKE_COMMAND}" -S "${CMAKE_CURRENT_LIST_DIR}" -B "${binary}"
  -DCMAKE_BUILD_TYPE=Release "-DSQLBRIDGE_SQLITE_DIR=${SQLITE_DIR}" "-DJAVA_HOME=${JAVA_HOME}")
foreach(setting GENERATOR MAKE_PROGRAM C_COMPILER CXX_COMPILER)
  if(${setting})
    list(APPEND configure "-DCMAKE_${setting}=${${setting}}")
  endif()
endforeach()
run("configuring the application" ${configure})

# What the configure looked for stays in its cache, found or not; jni.h's
# search (FindJNI) is the one Java entry it may hold.
set(jni_entries JAVA_HOME JAVA_INCLUDE_PATH JAVA_INCLUDE_PATH2 JAVA_AWT_INCLUDE_PATH JAVA_AWT_LIBRARY JAVA_JVM_LIBRARY)
file(STRINGS "${binary}/CMakeCache.txt" entries REGEX "^[^#/].*:[A-Z]+=")
set(faults)
foreach(entry IN LISTS entries)
  if(NOT entry MATCHES "^([^:=]+):[A-Z]+=")
    continue()
  endif()
  string(REGEX REPLACE "-(ADVANCED|MODIFIED|STRINGS)$" "" name "${CMAKE_MATCH_1}")
  string(TOLOWER "${name}" lower)
  if(lower MATCHES "java|junit|gtest|gmock|googletest|python|valgrind|npm" AND NOT name IN_LIST jni_entries)
    list(APPEND faults "the configure looked for what the library does not need: ${entry}")
  endif()
endforeach()
foreach(option SQLBRIDGE_BUILD_TESTS SQLBRIDGE_BUILD_BENCH SQLBRIDGE_BUILD_JARS SQLBRIDGE_INSTALL)
  if(NOT "${option}:BOOL=OFF" IN_LIST entries)
    list(APPEND faults "${option} is not OFF in another project's build")
  endif()
endforeach()
if(faults)
  string(REPLACE ";" "\n  " report "${faults}")
  message(FATAL_ERROR "the library inside another build:\n  ${report}")
endif()

run("building the application" "${CMAKE_COMMAND}" --build "${binary}")
run("loading libsqlbridge.so" "${binary}/load_sqlbridge")

run("installing the application" "${CMAKE_COMMAND}" --install "${binary}" --prefix "${WORK_DIR}/prefix")
file(GLOB_RECURSE installed "${WORK_DIR}/prefix/*")
if(installed)
  message(FATAL_ERROR "installing the application installed the library's files too: ${installed}")
endif()
message("the library builds and loads inside another build")
