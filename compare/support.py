"""What the runner's tests share: fake programs and a fake build, the command run in-process, small
result files, and waiting on processes.  The folder of the built programs comes from the environment
(GRAPH_BENCH_BIN)."""

import contextlib
import io
import json
import os
import re
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

import compare
from runner.common import process
from runner.common.cleanup import signal_name

HERE = os.path.dirname(os.path.abspath(__file__))


def sh(script, **options):
    """process.run on a shell script, with a short time limit unless one is given."""
    options.setdefault("time_limit", 5)
    return process.run(["sh", "-c", script], **options)


def alive(pid):
    """Whether pid runs (a zombie has ended: its parent may be gone, and nothing reaps it here)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rpartition(")")[2].split()[0] not in ("Z", "X")
    except FileNotFoundError:
        return False


def ended(pid, seconds=2.0):
    """Whether pid ends within seconds (SIGKILL is delivered asynchronously)."""
    stop = time.monotonic() + seconds
    while alive(pid) and time.monotonic() < stop:
        time.sleep(0.01)
    return not alive(pid)


def stop_group(pid):
    """A failed test's programs must not outlive it."""
    if alive(pid):
        os.killpg(os.getpgid(pid), signal.SIGKILL)


def interrupt(test, argv, pid_file, number):
    """Starts the runner's argv (a driver script) and, once the program it hangs in has written pid_file, sends
    it the signal: the runner must end with 128 + number and its one line, and the program with it."""
    runner = subprocess.Popen([sys.executable, *argv], stderr=subprocess.PIPE, text=True)
    pid = int(wait_for_file(pid_file))
    test.addCleanup(stop_group, pid)
    runner.send_signal(number)
    _, err = runner.communicate(timeout=5)
    test.assertEqual((runner.returncode, err), (128 + number, f"compare: stopped by {signal_name(number)}\n"))
    test.assertTrue(ended(pid))


class Folder(unittest.TestCase):
    """A test with a folder of its own (self.dir.name), removed after it, and files written into it."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def write(self, name, data):
        """A file of text, or of data as JSON; its path."""
        with open(self.path(name), "w") as f:
            f.write(data if isinstance(data, str) else json.dumps(data))
        return self.path(name)


def wait_for_file(path, seconds=5.0):
    stop = time.monotonic() + seconds
    while not (os.path.exists(path) and os.path.getsize(path)) and time.monotonic() < stop:
        time.sleep(0.01)
    with open(path) as f:
        return f.read()


BIN = os.environ.get("GRAPH_BENCH_BIN", os.path.join(HERE, "..", "build", "bin"))
TICK_RATE = os.sysconf("SC_CLK_TCK")
PROGRESS = re.compile(r"compare: (\d+ cells, |pass \d+ done, |counted \d+ of |flip_costs: \d+ of )")


def write_program(folder, name, script, shell="/bin/sh"):
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write(f"#!{shell}\n" + script)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
    return path


def fake_listing(folder, programs, max_nodes=4294967295):
    """A graph_modules that lists the given programs, each allocating N^2 bytes."""
    modules = [{"module": p, "program": p, "label": p.replace("test_", ""), "default_nodes": 10,
                "max_nodes": max_nodes} for p in programs]
    write_program(folder, "graph_modules", f"""
import json, sys
modules = {modules!r}
for m in modules:
    m["bytes"] = {{n: int(n) ** 2 for n in sys.argv[1:]}}
print(json.dumps({{"build": {{"compiler": "fake 1", "type": "Release", "flags": "-O9"}}, "seed_edges": 10,
                  "default_flips": 1000, "modules": modules}}))
""", shell="/usr/bin/env python3")


# A fake program's report of a given elapsed time: its rate is what M flips
# over that time give, as the real programs print it.
REPORTER = r"""
report() {  # elapsed (6 decimals)
    echo "start: t0=0.00 seconds"
    echo "end: t1=$(printf %.2f "$1") seconds"
    echo "$1 seconds user time elapsed"
    if [ "$M" = 0 ]; then echo "0 flips per second"
    elif [ "$1" = 0.000000 ]; then echo "inf flips per second"
    else awk -v m="$M" -v e="$1" 'BEGIN { printf "%.0f flips per second\n", m / e }'; fi
}
N=$1; M=$2
"""

# A fake valgrind's options read as the real one reads them: the count file and the cache model (--I1, --D1, --LL,
# the reference model's where not given), up to the program.  DESC then writes what cachegrind writes before its
# summary line.
VALGRIND_OPTIONS = r"""
i1=32768,8,64 d1=32768,8,64 ll=8388608,16,64
for a; do case $a in --cachegrind-out-file=*) out=${a#*=};; --I1=*) i1=${a#*=};; --D1=*) d1=${a#*=};;
  --LL=*) ll=${a#*=};; --*) ;; *) break;; esac; shift; done
desc() {
  echo "$2" | awk -F, -v level="$1" '{ printf "desc: %s cache: %s B, %s B, %s-way associative\n", level, $1, $3, $2 }'
}
"""
CACHEGRIND_HEAD = r"""$(desc I1 $i1)
$(desc D1 $d1)
$(desc LL $ll)
cmd: $*
events: Ir I1mr ILmr Dr D1mr DLmr Dw D1mw DLmw
"""

# A valgrind that runs the program and writes a cachegrind file of its own: Ir = 1000 + 5 M and so on,
# plus a random number when $VARY is set.
FAKE_VALGRIND = VALGRIND_OPTIONS + r"""
"$@" || exit
M=${3:-0}
extra=0; [ -n "$VARY" ] && extra=$(od -An -N2 -tu2 /dev/urandom)
cat > "$out" <<END
""" + CACHEGRIND_HEAD + r"""summary: $((1000 + 5 * M + extra * 100)) 0 0 0 $((100 + M)) $((M / 4)) 0 $((M / 4)) 0
END
"""


def run_main(argv):
    """compare.main with its output captured: (status, stdout, stderr)."""
    out, err = io.StringIO(), io.StringIO()
    with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
        status = compare.main(argv)
    return status, out.getvalue(), err.getvalue()


def folder_state(path):
    """What a folder holds, or what kind of file it is, to show that nothing in it changed."""
    if not os.path.isdir(path):
        st = os.stat(path)
        return (stat.S_IFMT(st.st_mode), st.st_size, st.st_mtime_ns)
    state = {}
    for name in sorted(os.listdir(path)):
        with open(os.path.join(path, name), "rb") as f:
            state[name] = f.read()
    return state


def kernel_folder(root, caches):
    """A /sys/devices/system/cpu/cpu0/cache of (level, type, size, ways, line) entries."""
    for i, (level, kind, size, ways, line) in enumerate(caches):
        folder = os.path.join(root, f"index{i}")
        os.makedirs(folder)
        for name, value in (("level", level), ("type", kind), ("size", size), ("ways_of_associativity", ways),
                            ("coherency_line_size", line)):
            with open(os.path.join(folder, name), "w") as f:
                f.write(f"{value}\n")
    return root


# The first levels of the caches of an AMD EPYC KVM guest, as its kernel describes them (level, type, size, ways,
# line); its L3 is 32 MiB 16-way.
FIRST_LEVELS = [(1, "Data", "32K", 8, 64), (1, "Instruction", "32K", 8, 64), (2, "Unified", "512K", 8, 64)]
EPYC_L3 = (3, "Unified", "32768K", 16, 64)


# ---------------------------------------------------------------- result files


MACHINE = {"cpu": "Fake CPU 1", "mhz": "2000", "cores": 4, "hypervisor": "none", "caches": {"L1d": "32 KiB"},
           "cache_model": {"name": "reference", "levels": {"LL": {"bytes": 8388608, "line_bytes": 64, "ways": 16}},
                           "text": "LL 8 MiB 16-way"},
           "kernel": "6", "clock_ticks_per_second": 100, "transparent_huge_pages": "never",
           "glibc": "glibc 2.36", "glib": "2.74", "compiler": "fake 1", "build_type": "Release", "flags": "-O9",
           "commit": "abc1234", "date": "2026-12-18T12:00:00+00:00", "load_during_sweep": "0 to 1"}
MODULES = [{"module": "graph_a", "program": "test_a", "label": "array", "max_nodes": 4294967295},
           {"module": "graph_h", "program": "test_h", "label": "hash set", "max_nodes": 5000}]


def cell(program, label, nodes, ns, se, instructions=100.0, passes=10):
    half = 2.262 * se * 2 ** 0.5  # t(0.975, 9) * s * sqrt(2/K), with s = se * sqrt(K)
    return {"program": program, "representation": label, "nodes": nodes, "flips": 1000, "huge_pages": False,
            "passes": passes, "runs": passes, "ticks": 100, "ns_per_flip": ns, "ns_low": ns - half,
            "ns_high": ns + half, "ns_se": se, "user_ns_per_flip": ns * 0.9, "user_ns_low": None,
            "user_ns_high": None, "user_ns_se": None, "tick_ns_per_flip": ns * 0.8, "tick_ns_at_most": None,
            "clock_error": 0.01, "tick_bias": -0.11, "counted": {"instructions": instructions, "d1_misses": 1.0,
                                                                 "ll_misses": 0.5},
            "capped": False, "wide": False, "peak_bytes": 2**20, "predicted_bytes": 2**20,
            "expected_edges": 10.0, "pass_ns": {}, "raw": {"runs": [], "counts": None}}


def result(cells, machine=MACHINE):
    return {"schema": "graph-flip-bench results", "schema_version": 2, "machine": machine,
            "options": {"memory_cap": 4 * 10**9}, "flips": 1000, "seeded_edges": 10, "modules": MODULES,
            "cells": cells, "google_benchmark": None}


BASE = [cell("test_a", "array", 1000, 30.0, 0.5), cell("test_h", "hash set", 1000, 300.0, 5.0, 3000.0),
        cell("test_a", "array", 10000, 100.0, 2.0), cell("test_h", "hash set", 10000, 104.0, 2.0, 900.0)]


# ---------------------------------------------------------------- the swap comparison's programs

# An edge_swaps that prints the JSON shape of the real one: a chain's rate of 2M trials per CPU second
# (3M directed).  On the graph of N = 200 the rate halves from four threads on and the trials are 80 % of the
# threads' wall time; on any other the rate holds and the rest of the run does not scale (the trials are 4 /
# (T + 3) of the wall time).  The graph files it makes are one line.
FAKE_EDGE_SWAPS = r"""
import json, sys
args = sys.argv[1:]
def opt(name, default=None):
    return args[args.index(name) + 1] if name in args else default
if opt("--output"):
    with open(opt("--output"), "w") as f:
        f.write("0 1\n")
    print(json.dumps({"trials": 0}))
    sys.exit()
directed = "--directed" in args
samples, threads, trials = int(opt("--samples", "1")), int(opt("--threads", "1")), int(opt("--swaps"))
slowed = "_200_" in opt("--input")
rate = (3000000 if directed else 2000000) // (2 if threads >= 4 and slowed else 1)
cpu_us = trials * samples * 10**6 // rate
wall_us = cpu_us * 5 // (4 * threads) if slowed else cpu_us * (threads + 3) // (4 * threads)
print(json.dumps({"program": "edge_swaps", "module": opt("--graph", "test_a"), "label": "a",
                  "kind": "directed" if directed else "undirected", "trials": trials * samples,
                  "accepted": trials * samples // 2, "cpu_us": cpu_us, "trials_per_s": rate, "samples": samples,
                  "threads": threads, "wall_us": wall_us, "samples_per_s": samples * 1e6 / wall_us,
                  "max_rss_kib": 1024 * threads, "anon_huge_pages_kib": 2048 * threads,
                  "per_sample": [{"trials": trials, "accepted": trials // 2, "cpu_us": cpu_us // samples}] * samples}))
"""

# An igraph_rewire of 1 us a trial (2 us directed) and no index: steady at 1M (500k) trials a second.
FAKE_IGRAPH = r"""
d=1 directed=false; [ "$1" = --directed ] && { d=2 directed=true; shift; }
T=$2
printf '{"peer": "igraph", "directed": %s, "trials": %d, "cpu_us": %d, ' $directed $T $((d * T))
printf '"small_trials": %d, "small_cpu_us": %d}\n' $((T / 100)) $((d * T / 100))
"""

FAKE_MEMORY_LIMIT = r"""
printf '{"program": "memory_limit", "bytes": 1073741824, "reads": 1000, "latency_ns_4k": 300.0, '
printf '"latency_ns_2m": 200.0, "lines_per_s_4k": 12000000, "lines_per_s_2m": 24000000, '
printf '"huge_pages_granted": true, "anon_huge_pages_kib": 1048576}\n'
"""

# A valgrind that runs the program and writes a cachegrind file for its --swaps T: 500 instructions,
# 9 D1 misses and 3 LL misses a trial (none for --graph test_b), over a setup of its own.
FAKE_SWAPS_VALGRIND = VALGRIND_OPTIONS + r"""
"$@" >/dev/null || exit
T=0; prev=; for a; do [ "$prev" = --swaps ] && T=$a; prev=$a; done
case " $* " in *" test_b "*) T_LL=0;; *) T_LL=$T;; esac
cat > "$out" <<END
""" + CACHEGRIND_HEAD + r"""summary: $((100000 + 500 * T)) 0 0 0 $((1000 + 6 * T)) $((200 + 2 * T_LL)) 0 $((3 * T)) $((T_LL))
END
"""
