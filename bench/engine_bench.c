/*
** The benchmark's workloads on the engine called directly from C, linked
** with the very objects of the engine that libsqlbridge carries.  It makes
** the engine calls the natives make (UTF-16 text in and out, blobs by
** address) and nothing else, so its times are what the natives cannot go
** below.
**
** Usage: sqlbridge-bench-engine ROWS LOOKUPS
** It prints "ready", then answers every line "round" on its standard input
** with one line
**   result INSERT_NS SCAN_NS LOOKUP_NS SCAN_CHECKSUM LOOKUP_CHECKSUM
** and ends at "quit" or at the end of its input.  The values written and
** the checksums are those of jvm/corvane/sqlite/bench/Workloads.java.
*/
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "sqlite3.h"

/* Each id draws its text and blob from one of POOL prepared entries, so building them costs the
   timed rounds nothing. TEXT_UNITS counts UTF-16 units, which makes 40 bytes a text. */
enum { POOL = 1024, TEXT_UNITS = 20, BLOB_BYTES = 16 };

static uint16_t texts[POOL][TEXT_UNITS];
static unsigned char blobs[POOL][BLOB_BYTES];

/* Since j * 7 repeats modulo 26 after 26 entries, j / 26 shifts the later ones: entry 0 reads
   "anan...", entry 26 "bobo...". The term j >> 8 does the same for blobs, whose bytes would
   otherwise repeat after 256 entries. */
static void makePools(void) {
  for (int j = 0; j < POOL; j++) {
    for (int m = 0; m < TEXT_UNITS; m++) texts[j][m] = (uint16_t)('a' + (j * 7 + m * 13 + j / 26) % 26);
    for (int m = 0; m < BLOB_BYTES; m++) blobs[j][m] = (unsigned char)(j * 31 + m * 17 + (j >> 8));
  }
}

/* The product is taken unsigned because it wraps for nearly all ids, and signed overflow is
   undefined in C. */
static int64_t intValue(int64_t id) { return (int64_t)((uint64_t)id * 0x9E3779B97F4A7C15u); }
static double realValue(int64_t id) { return (double)id * 0.5 + 0.25; }
/* Scatters the queries over ids 1 to rows, the ones insertRows wrote. With 1000 rows, query 1
   gives 761 + 1 = 762 and query 2 gives 522 + 1 = 523. rows must not be 0. */
static int64_t lookupId(int64_t query, int64_t rows) { return (query * 2654435761LL) % rows + 1; }

/* Depends on order: from 0, mixing in 2 then 3 gives 65, but 3 then 2 gives 95. Overflow wraps
   modulo 2^64. */
static uint64_t mix(uint64_t checksum, uint64_t value) { return checksum * 31 + value; }

/* Puts the length in the upper 32 bits and adds the units below it, so every unit is read: "an"
   gives (2 << 32) + 207. */
static uint64_t textValue(const uint16_t *units, int length) {
  uint64_t sum = (uint64_t)length << 32;
  for (int m = 0; m < length; m++) sum += units[m];
  return sum;
}

static uint64_t blobValue(const unsigned char *bytes, int length) {
  uint64_t sum = (uint64_t)length << 32;
  for (int m = 0; m < length; m++) sum += bytes[m];
  return sum;
}

static int64_t now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

/* Ends the process on an unexpected code, so callers need no error path. The expected code varies
   with the call: SQLITE_OK, SQLITE_ROW or SQLITE_DONE. */
static void check(sqlite3 *db, int result, int expected, const char *what) {
  if (result == expected) return;
  fprintf(stderr, "engine-bench: %s failed with %d: %s\n", what, result, sqlite3_errmsg(db));
  exit(1);
}

static sqlite3_stmt *prepare(sqlite3 *db, const char *sql) {
  sqlite3_stmt *statement = NULL;
  check(db, sqlite3_prepare_v2(db, sql, -1, &statement, NULL), SQLITE_OK, sql);
  return statement;
}

/* Suits only statements that return no rows, since a row would fail the check. */
static void exec(sqlite3 *db, const char *sql) {
  sqlite3_stmt *statement = prepare(db, sql);
  check(db, sqlite3_step(statement), SQLITE_DONE, sql);
  sqlite3_finalize(statement);
}

/* The three workloads stay out of line, so that a profile shows each. */
__attribute__((noinline)) static void insertRows(sqlite3 *db, int64_t rows) {
  /* One transaction spans all rows; otherwise each insert would commit by itself and the time
     would mostly measure that. */
  exec(db, "BEGIN");
  sqlite3_stmt *insert = prepare(db, "INSERT INTO t(id, i, r, s, b) VALUES (?, ?, ?, ?, ?)");
  for (int64_t id = 1; id <= rows; id++) {
    int j = (int)(id % POOL);
    sqlite3_bind_int64(insert, 1, id);
    sqlite3_bind_int64(insert, 2, intValue(id));
    sqlite3_bind_double(insert, 3, realValue(id));
    sqlite3_bind_text16(insert, 4, texts[j], TEXT_UNITS * 2, SQLITE_TRANSIENT);
    sqlite3_bind_blob(insert, 5, blobs[j], BLOB_BYTES, SQLITE_TRANSIENT);
    check(db, sqlite3_step(insert), SQLITE_DONE, "insert");
    /* A stepped statement must be reset before its parameters can be bound again. */
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  exec(db, "COMMIT");
}

__attribute__((noinline)) static uint64_t scanRows(sqlite3 *db) {
  uint64_t checksum = 0;
  sqlite3_stmt *scan = prepare(db, "SELECT id, i, r, s, b FROM t");
  while (sqlite3_step(scan) == SQLITE_ROW) {
    checksum = mix(checksum, (uint64_t)sqlite3_column_int64(scan, 0));
    checksum = mix(checksum, (uint64_t)sqlite3_column_int64(scan, 1));
    double r = sqlite3_column_double(scan, 2);
    uint64_t bits;
    /* The bit pattern is mixed in, not the number, so a cast to an integer cannot drop the
       fraction. */
    memcpy(&bits, &r, sizeof bits);
    checksum = mix(checksum, bits);
    const uint16_t *text = sqlite3_column_text16(scan, 3);
    checksum = mix(checksum, textValue(text, sqlite3_column_bytes16(scan, 3) / 2));
    const unsigned char *blob = sqlite3_column_blob(scan, 4);
    checksum = mix(checksum, blobValue(blob, sqlite3_column_bytes(scan, 4)));
  }
  /* The loop ends on an error as well as at the last row; the connection's code tells which, and
     must be read before finalize replaces it. */
  check(db, sqlite3_errcode(db), SQLITE_DONE, "scan");
  sqlite3_finalize(scan);
  return checksum;
}

__attribute__((noinline)) static uint64_t lookUp(sqlite3 *db, int64_t rows, int64_t lookups) {
  uint64_t checksum = 0;
  sqlite3_stmt *lookup = prepare(db, "SELECT s FROM t WHERE id = ?");
  for (int64_t query = 0; query < lookups; query++) {
    sqlite3_bind_int64(lookup, 1, lookupId(query, rows));
    check(db, sqlite3_step(lookup), SQLITE_ROW, "lookup");
    const uint16_t *text = sqlite3_column_text16(lookup, 0);
    checksum = mix(checksum, textValue(text, sqlite3_column_bytes16(lookup, 0) / 2));
    /* The reset comes after the checksum because it invalidates the text pointer. */
    sqlite3_reset(lookup);
  }
  sqlite3_finalize(lookup);
  return checksum;
}

/* Every round starts from an empty in-memory database, and opening it and creating the table stay
   outside the times. */
static void runRound(int64_t rows, int64_t lookups) {
  sqlite3 *db = NULL;
  check(db, sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, NULL), SQLITE_OK,
        "open");
  exec(db, "CREATE TABLE t(id INTEGER PRIMARY KEY, i INTEGER, r REAL, s TEXT, b BLOB)");
  int64_t start = now();
  insertRows(db, rows);
  int64_t inserted = now();
  uint64_t scanChecksum = scanRows(db);
  int64_t scanned = now();
  uint64_t lookupChecksum = lookUp(db, rows, lookups);
  int64_t lookedUp = now();
  sqlite3_close_v2(db);
  printf("result %lld %lld %lld %llu %llu\n", (long long)(inserted - start), (long long)(scanned - inserted),
         (long long)(lookedUp - scanned), (unsigned long long)scanChecksum, (unsigned long long)lookupChecksum);
  /* Output to a pipe is buffered, so without the flush a reader waiting for this line would hang. */
  fflush(stdout);
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s ROWS LOOKUPS\n", argv[0]);
    return 2;
  }
  int64_t rows = atoll(argv[1]);
  int64_t lookups = atoll(argv[2]);
  /* atoll gives 0 for text that is no number, so such a ROWS is refused here, while such a LOOKUPS
     means no lookups. */
  if (rows < 1 || lookups < 0) {
    fprintf(stderr, "engine-bench: ROWS must be positive and LOOKUPS not negative\n");
    return 2;
  }
  makePools();
  printf("ready\n");
  fflush(stdout);
  char line[64];
  while (fgets(line, sizeof line, stdin) != NULL) {
    if (strcmp(line, "round\n") == 0) {
      runRound(rows, lookups);
    } else if (strcmp(line, "quit\n") == 0) {
      break;
    } else {
      fprintf(stderr, "engine-bench: unknown command %s", line);
      return 2;
    }
  }
  return 0;
}
