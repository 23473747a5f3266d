# Runs one JUnit run in a JVM under -Xcheck:jni and fails on any line the
# check prints, as well as on any failed test.
#
#   JAVA         the java launcher of the JVM to run
#   CONSOLE      the JUnit console launcher jar
#   CLASS_PATH   the run's class path (":"-separated)
#   SCAN         the jar whose tests are run
#   LIBRARY_DIR  where libsqlbridge.so is
#   INCLUDE_TAGS / EXCLUDE_TAGS   JUnit tag expressions, optional
#   JVM_OPTIONS  further JVM options, ","-separated, optional
#   WORK_DIR     the tests' scratch directory

set(command "${JAVA}" -Xcheck:jni "-Djava.library.path=${LIBRARY_DIR}"
    "-Dsqlbridge.library.dir=${LIBRARY_DIR}" "-Dsqlbridge.test.classpath=${CLASS_PATH}"
    "-Djava.io.tmpdir=${WORK_DIR}")
if(JVM_OPTIONS)
  string(REPLACE "," ";" _options "${JVM_OPTIONS}")
  list(APPEND command ${_options})
endif()
list(APPEND command -jar "${CONSOLE}" --disable-banner --details=tree --disable-ansi-colors
     --class-path "${CLASS_PATH}" --scan-class-path "${SCAN}" --fail-if-no-tests)
if(INCLUDE_TAGS)
  list(APPEND command "--include-tag=${INCLUDE_TAGS}")
endif()
if(EXCLUDE_TAGS)
  list(APPEND command "--exclude-tag=${EXCLUDE_TAGS}")
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
execute_process(COMMAND ${command}
  WORKING_DIRECTORY "${WORK_DIR}"
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
message("${output}")

string(REGEX MATCHALL "(^|\n)(WARNING|FATAL ERROR)[^\n]*" check_lines "${output}")
if(check_lines)
  message(FATAL_ERROR "the JVM's JNI check reported:${check_lines}")
endif()
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the JUnit run failed (exit ${result})")
endif()
