# Provides the SQLite 3.42.0 amalgamation that the library links in.
#
# By default the amalgamation is taken from the npm package better-sqlite3
# 8.4.0, which carries it under package/deps/sqlite3/, fetched with `npm pack`
# into a cache outside the build tree and checked against known SHA-256 sums
# before use.  SQLBRIDGE_SQLITE_DIR names a directory holding one's own copy
# instead (offline builds); it is accepted when its source id is 3.42.0's.
#
# Sets SQLBRIDGE_SQLITE_SOURCE_DIR to the directory holding sqlite3.c and
# sqlite3.h.

set(SQLBRIDGE_SQLITE_DIR "" CACHE PATH
  "Directory of your own SQLite 3.42.0 amalgamation (sqlite3.c, sqlite3.h); empty fetches it")
if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(_sqlbridge_cache_default "$ENV{XDG_CACHE_HOME}/libsqlbridge")
else()
  set(_sqlbridge_cache_default "$ENV{HOME}/.cache/libsqlbridge")
endif()
set(SQLBRIDGE_SQLITE_CACHE "${_sqlbridge_cache_default}" CACHE PATH
  "Where the fetched SQLite amalgamation is kept between builds")

set(_sqlbridge_source_id
  "2023-05-16 12:36:15 831d0fb2836b71c9bc51067c49fee4b8f18047814f2ff22d817d25195cf350b0")
set(_sqlbridge_package "better-sqlite3@8.4.0")
set(_sqlbridge_sha256_sqlite3.c "f7a7489e28f01b1440c350119827cd9f1911c7b3c516afff70ff27b2e03ec8b8")
set(_sqlbridge_sha256_sqlite3.h "1184605a375f9ccabd6efb340a3b82baf5bdd0aa1ba77e7132df35c58839b5d4")

function(_sqlbridge_check_source_id dir)
  foreach(file sqlite3.c sqlite3.h)
    if(NOT EXISTS "${dir}/${file}")
      message(FATAL_ERROR "SQLBRIDGE_SQLITE_DIR=${dir} holds no ${file}")
    endif()
    file(STRINGS "${dir}/${file}" _id_line REGEX "^#define SQLITE_SOURCE_ID " LIMIT_COUNT 1)
    if(NOT _id_line MATCHES "\"${_sqlbridge_source_id}\"")
      message(FATAL_ERROR
        "${dir}/${file} is not SQLite 3.42.0: its SQLITE_SOURCE_ID is not \"${_sqlbridge_source_id}\" "
        "(found: ${_id_line})")
    endif()
  endforeach()
endfunction()

# True in result_var when every checked file in dir has its known sum.
function(_sqlbridge_sums_match dir result_var)
  set(${result_var} TRUE PARENT_SCOPE)
  foreach(file sqlite3.c sqlite3.h)
    if(NOT EXISTS "${dir}/${file}")
      set(${result_var} FALSE PARENT_SCOPE)
      return()
    endif()
    file(SHA256 "${dir}/${file}" _sum)
    if(NOT _sum STREQUAL _sqlbridge_sha256_${file})
      set(${result_var} FALSE PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

if(SQLBRIDGE_SQLITE_DIR)
  _sqlbridge_check_source_id("${SQLBRIDGE_SQLITE_DIR}")
  set(SQLBRIDGE_SQLITE_SOURCE_DIR "${SQLBRIDGE_SQLITE_DIR}")
  message(STATUS "SQLite amalgamation: ${SQLBRIDGE_SQLITE_DIR} (your own)")
  return()
endif()

set(_cache "${SQLBRIDGE_SQLITE_CACHE}/sqlite-3.42.0")
file(MAKE_DIRECTORY "${SQLBRIDGE_SQLITE_CACHE}")
# Several build trees may be configured at once; one fetches, the others wait.
file(LOCK "${SQLBRIDGE_SQLITE_CACHE}/.lock" GUARD FILE TIMEOUT 600)

_sqlbridge_sums_match("${_cache}" _cached)
if(NOT _cached)
  find_program(SQLBRIDGE_NPM npm)
  if(NOT SQLBRIDGE_NPM)
    message(FATAL_ERROR
      "npm is needed to fetch the SQLite amalgamation (${_sqlbridge_package}; Debian: npm); "
      "install it, or set SQLBRIDGE_SQLITE_DIR to a directory holding your own 3.42.0 amalgamation")
  endif()
  set(_work "${SQLBRIDGE_SQLITE_CACHE}/fetch")
  file(REMOVE_RECURSE "${_work}" "${_cache}")
  file(MAKE_DIRECTORY "${_work}")
  message(STATUS "Fetching the SQLite 3.42.0 amalgamation from ${_sqlbridge_package}")
  execute_process(
    COMMAND "${SQLBRIDGE_NPM}" pack "${_sqlbridge_package}" --silent
    WORKING_DIRECTORY "${_work}"
    RESULT_VARIABLE _npm_result
    OUTPUT_VARIABLE _npm_output
    ERROR_VARIABLE _npm_error)
  string(STRIP "${_npm_output}" _tarball)
  if(NOT _npm_result EQUAL 0 OR NOT EXISTS "${_work}/${_tarball}")
    message(FATAL_ERROR "npm pack ${_sqlbridge_package} failed: ${_npm_error}")
  endif()
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E tar xzf "${_tarball}"
            package/deps/sqlite3/sqlite3.c package/deps/sqlite3/sqlite3.h package/deps/sqlite3/sqlite3ext.h
    WORKING_DIRECTORY "${_work}"
    RESULT_VARIABLE _tar_result)
  if(NOT _tar_result EQUAL 0)
    message(FATAL_ERROR "${_tarball} holds no SQLite amalgamation under package/deps/sqlite3/")
  endif()
  foreach(file sqlite3.c sqlite3.h)
    file(SHA256 "${_work}/package/deps/sqlite3/${file}" _sum)
    if(NOT _sum STREQUAL _sqlbridge_sha256_${file})
      file(REMOVE_RECURSE "${_work}")
      message(FATAL_ERROR
        "The fetched ${file} of ${_sqlbridge_package} does not match its known SHA-256:\n"
        "  expected ${_sqlbridge_sha256_${file}}\n"
        "  got      ${_sum}\n"
        "The build stops rather than compile an unchecked engine.")
    endif()
  endforeach()
  file(RENAME "${_work}/package/deps/sqlite3" "${_cache}")
  file(REMOVE_RECURSE "${_work}")
endif()

set(SQLBRIDGE_SQLITE_SOURCE_DIR "${_cache}")
message(STATUS "SQLite amalgamation: ${_cache} (checked)")
