/* Loads libsqlbridge.so as a JVM does and finds a native and the engine in
   it: the engine must say it is 3.42.0. */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

int main(void) {
  void *library = dlopen(SQLBRIDGE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) {
    fprintf(stderr, "dlopen: %s\n", dlerror());
    return 1;
  }
  const char *native = "Java_corvane_sqlite_driver_wrenfold_WrenfoldSQLiteDriverKt_nativeOpen";
  if (dlsym(library, native) == NULL) {
    fprintf(stderr, "%s does not define %s\n", SQLBRIDGE_LIBRARY, native);
    return 1;
  }
  const char *(*libversion)(void);
  *(void **)&libversion = dlsym(library, "sqlite3_libversion");
  if (libversion == NULL) {
    fprintf(stderr, "%s does not define sqlite3_libversion\n", SQLBRIDGE_LIBRARY);
    return 1;
  }
  const char *version = libversion();
  printf("%s: %s found, sqlite3_libversion() is %s\n", SQLBRIDGE_LIBRARY, native, version);
  if (strcmp(version, "3.42.0") != 0) {
    fprintf(stderr, "the engine is %s, not 3.42.0\n", version);
    return 1;
  }
  return 0;
}
