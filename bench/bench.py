#!/usr/bin/env python3
"""Runs the benchmark's three paths interleaved, round by round, and reports.

The paths are the engine called from C (the floor), libsqlbridge's natives
from a JVM, and the SQLite JDBC driver from a JVM.  Each runs as a child
process that stays up for the whole run, so the JVMs keep what they have
compiled; every round asks each child in turn (in a rotating order) to run
the insert, scan and lookup workloads on a fresh in-memory database.  The
first rounds warm up and are not counted.

The children must agree on the checksums of what they read, in every
round; any disagreement fails the run.  Paths of the programs come from the
configuration that the build writes (bench-config.json).
"""

import argparse
import json
import os
import statistics
import subprocess
import sys

WORKLOADS = ("insert", "scan", "lookup")
PATHS = ("C", "bridge", "JDBC")


class Child:
    """One path's program, answering "round" with one result line."""

    def __init__(self, name, command, environment=None):
        self.name = name
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True, bufsize=1, env=environment)
        self.expect_ready()

    def read_line(self):
        line = self.process.stdout.readline()
        if not line:
            code = self.process.wait()
            sys.exit(f"bench: the {self.name} program ended (exit status {code}) without answering")
        return line.strip()

    def expect_ready(self):
        line = self.read_line()
        if line != "ready":
            sys.exit(f"bench: the {self.name} program said {line!r} instead of 'ready'")

    def run_round(self):
        self.process.stdin.write("round\n")
        self.process.stdin.flush()
        fields = self.read_line().split()
        if len(fields) != 6 or fields[0] != "result":
            sys.exit(f"bench: the {self.name} program answered {' '.join(fields)!r}")
        times = dict(zip(WORKLOADS, (int(field) for field in fields[1:4])))
        checksums = {"scan": fields[4], "lookup": fields[5]}
        return times, checksums

    def peak_memory_kib(self):
        """VmHWM, the process's peak resident set, while it is still alive."""
        with open(f"/proc/{self.process.pid}/status", encoding="ascii") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return None

    def quit(self):
        self.process.stdin.write("quit\n")
        self.process.stdin.close()
        code = self.process.wait()
        if code != 0:
            sys.exit(f"bench: the {self.name} program ended with exit status {code}")


def start_children(config, rows, lookups, jvm_options):
    counts = [str(rows), str(lookups)]
    java = config["java"]
    if not os.path.exists(config["jdbc_jar"]):
        sys.exit(f"bench: {config['jdbc_jar']} is missing (Debian: libxerial-sqlite-jdbc-java)")
    jdbc_library = os.path.join(config["jdbc_library_dir"], config["jdbc_library_name"])
    if not os.path.exists(jdbc_library):
        sys.exit(f"bench: {jdbc_library} is missing (Debian: libxerial-sqlite-jdbc-jni)")
    bridge_class_path = ":".join([config["bench_jar"], config["fixture_jar"], config["exception_jar"]])
    jdbc_class_path = ":".join([config["bench_jar"], config["jdbc_jar"]])
    return {
        "C": Child("C", [config["engine_bench"]] + counts),
        "bridge": Child("bridge", [java] + jvm_options
                        + [f"-Djava.library.path={config['library_dir']}", "-cp", bridge_class_path,
                           "corvane.sqlite.bench.BridgeBench"] + counts),
        "JDBC": Child("JDBC", [java] + jvm_options
                      + [f"-Dorg.sqlite.lib.path={config['jdbc_library_dir']}",
                         f"-Dorg.sqlite.lib.name={config['jdbc_library_name']}",
                         "-cp", jdbc_class_path, "corvane.sqlite.bench.JdbcBench"] + counts),
    }


def check_checksums(round_number, results):
    for workload in ("scan", "lookup"):
        values = {path: results[path][1][workload] for path in PATHS}
        if len(set(values.values())) != 1:
            listed = ", ".join(f"{path} {value}" for path, value in values.items())
            sys.exit(f"bench: FAILED: the {workload} checksums of round {round_number} differ: {listed}")
    return results["C"][1]


def report(rows, lookups, timed, peaks, checksums):
    """Medians per row or query; each ratio is the median of the ratios of
    the single rounds, whose paths ran one right after the other."""
    per_item = {"insert": rows, "scan": rows, "lookup": lookups}
    unit = {"insert": "ns/row", "scan": "ns/row", "lookup": "ns/query"}
    print()
    print(f"{len(timed)} timed rounds; medians per row or query, ratios as medians of the rounds' ratios")
    print(f"{'workload':<9} {'C':>10} {'bridge':>10} {'JDBC':>10} {'bridge/C':>9} {'JDBC/bridge':>12}")
    for workload in WORKLOADS:
        count = max(per_item[workload], 1)
        medians = {path: statistics.median(results[path][0][workload] for results in timed) / count
                   for path in PATHS}

        def ratio(slower, faster):
            return statistics.median(results[slower][0][workload] / max(results[faster][0][workload], 1)
                                     for results in timed)

        print(f"{workload:<9} {medians['C']:>10.1f} {medians['bridge']:>10.1f} {medians['JDBC']:>10.1f} "
              f"{ratio('bridge', 'C'):>9.2f} {ratio('JDBC', 'bridge'):>12.2f}  {unit[workload]}")
    print("peak memory (VmHWM): " + ", ".join(f"{path} {peaks[path] / 1024:.1f} MiB" for path in PATHS))
    print(f"checksums agree: scan {checksums['scan']}, lookup {checksums['lookup']}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--config", required=True, help="bench-config.json written by the build")
    parser.add_argument("--rows", type=int, default=1000000, help="rows inserted and scanned (default 1000000)")
    parser.add_argument("--lookups", type=int, default=200000, help="point queries (default 200000)")
    parser.add_argument("--rounds", type=int, default=7, help="timed rounds (default 7)")
    parser.add_argument("--warmup", type=int, default=2, help="rounds run before timing (default 2)")
    parser.add_argument("--smoke", action="store_true",
                        help="small counts, one round, no warm-up: only checks that the paths agree")
    parser.add_argument("--jvm-option", action="append", default=[],
                        help="an option given to both JVMs (repeatable)")
    args = parser.parse_args()
    if args.smoke:
        args.rows, args.lookups, args.rounds, args.warmup = 2000, 500, 1, 0
    if args.rows < 1 or args.lookups < 0 or args.rounds < 1 or args.warmup < 0:
        parser.error("--rows and --rounds must be positive, --lookups and --warmup not negative")

    with open(args.config, encoding="utf-8") as file:
        config = json.load(file)
    if config.get("build_type") != "Release":
        print(f"bench: warning: the build type is {config.get('build_type')!r}, not Release; "
              "the bridge's own code is not built as users get it", file=sys.stderr)

    print(f"rows {args.rows}, lookups {args.lookups}, warm-up rounds {args.warmup}, timed rounds {args.rounds}")
    children = start_children(config, args.rows, args.lookups, args.jvm_option)
    timed = []
    checksums = None
    for round_number in range(args.warmup + args.rounds):
        shift = round_number % len(PATHS)
        order = PATHS[shift:] + PATHS[:shift]
        results = {path: children[path].run_round() for path in order}
        checksums = check_checksums(round_number + 1, results)
        warming = round_number < args.warmup
        if not warming:
            timed.append(results)
        line = "  ".join(f"{path} " + "/".join(f"{results[path][0][w] / 1e6:.0f}" for w in WORKLOADS)
                         for path in PATHS)
        print(f"round {round_number + 1}{' (warm-up)' if warming else ''}: ms insert/scan/lookup: {line}",
              flush=True)
    peaks = {path: children[path].peak_memory_kib() for path in PATHS}
    for child in children.values():
        child.quit()
    report(args.rows, args.lookups, timed, peaks, checksums)


if __name__ == "__main__":
    main()
