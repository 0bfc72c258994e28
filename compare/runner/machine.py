"""The machine block: what a result was measured on, so that a figure can be read against its machine."""

import datetime
import os
import platform
import re

from . import process
from .errors import Failure

CACHE_DIR = "/sys/devices/system/cpu/cpu0/cache"


def read(path):
    try:
        with open(path) as f:
            return f.read()
    except (OSError, UnicodeDecodeError):
        return ""


def command_output(argv, stream="stdout"):
    """What a command prints on one of its streams, or "" if it cannot run or fails."""
    try:
        f = process.run(argv, time_limit=10)
    except Failure:
        return ""
    if f.returncode != 0:
        return ""
    return (f.stdout if stream == "stdout" else f.stderr).decode(errors="replace").strip()


def caches():
    """{'L1d': '48 KiB, 12-way', 'L2': ..., 'L3': ...}, as the kernel describes the caches cpu0 uses."""
    found = {}
    try:
        entries = sorted(os.listdir(CACHE_DIR))
    except OSError:
        return found
    for entry in entries:
        folder = os.path.join(CACHE_DIR, entry)
        level, kind = read(os.path.join(folder, "level")).strip(), read(os.path.join(folder, "type")).strip()
        size = read(os.path.join(folder, "size")).strip()
        ways = read(os.path.join(folder, "ways_of_associativity")).strip()
        if not level or kind == "Instruction" or not size:
            continue
        name = f"L{level}" + ("d" if kind == "Data" else "")
        kib = re.fullmatch(r"(\d+)K", size)
        if kib:
            k = int(kib.group(1))
            size = f"{k // 1024} MiB" if k % 1024 == 0 else f"{k} KiB"
        found[name] = size + (f", {ways}-way" if ways else "")
    return found


def describe_model(model):
    """cachegrind's model as one line: I1, D1 and LL with sizes, lines and ways."""
    def one(level):
        c = model[level]
        size = c["bytes"]
        text = (f"{size // 2**20} MiB" if size % 2**20 == 0 else f"{size // 1024} KiB" if size % 1024 == 0
                else f"{size} B")
        return f"{level} {text} {c['ways']}-way"
    return ", ".join(one(level) for level in ("I1", "D1", "LL")) + f", {model['D1']['line_bytes']}-byte lines"


def machine(bin_dir, listing, mods, loads, cache_model, model):
    cpuinfo = read("/proc/cpuinfo")

    def cpu_field(name):
        found = re.search(rf"^{name}\s*:\s*(.*)$", cpuinfo, re.M)
        return found.group(1).strip() if found else "unknown"

    lscpu = command_output(["lscpu"])
    hypervisor = re.search(r"^Hypervisor vendor:\s*(.*)$", lscpu, re.M)
    thp = re.search(r"\[(\w+)\]", read("/sys/kernel/mm/transparent_hugepage/enabled"))
    glib = ""
    hash_program = next((m["program"] for m in mods if m["module"] == "graph_hash"), None)
    if hash_program:
        found = re.search(r"glib version=(\S+)", command_output([os.path.join(bin_dir, hash_program), "2", "0"],
                                                               "stderr"))
        glib = found.group(1) if found else ""
    source = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    commit = command_output(["git", "-C", source, "rev-parse", "--short", "HEAD"])
    if commit and command_output(["git", "-C", source, "status", "--porcelain", "--untracked-files=no"]):
        commit += " (with uncommitted changes)"
    return {
        "cpu": cpu_field("model name"), "mhz": cpu_field("cpu MHz"), "cores": os.cpu_count(),
        "hypervisor": hypervisor.group(1).strip() if hypervisor else ("yes" if " hypervisor" in cpuinfo else "none"),
        "kernel": platform.release(), "clock_ticks_per_second": os.sysconf("SC_CLK_TCK"),
        "transparent_huge_pages": thp.group(1) if thp else "unknown",
        "caches": caches(),
        "cache_model": None if model is None else {"name": cache_model, "levels": model,
                                                   "text": describe_model(model)},
        "glibc": os.confstr("CS_GNU_LIBC_VERSION") or "unknown", "glib": glib or "unknown",
        "compiler": listing["build"]["compiler"], "build_type": listing["build"]["type"],
        "flags": listing["build"]["flags"], "commit": commit or "unknown",
        "date": datetime.datetime.now().astimezone().isoformat(timespec="seconds"),
        "load_during_sweep": f"{min(loads):.2f} to {max(loads):.2f} (1-minute load average)",
    }


def machine_lines(m):
    caches_text = ", ".join(f"{k} {v}" for k, v in m.get("caches", {}).items()) or "not known"
    lines = [
        f"- CPU: {m['cpu']}, {m['mhz']} MHz, {m['cores']} cores; hypervisor: {m['hypervisor']}",
        f"- caches (as cpu0 sees them): {caches_text}",
        f"- kernel {m['kernel']}, clock tick 1/{m['clock_ticks_per_second']} s, "
        f"transparent huge pages: {m['transparent_huge_pages']}",
        f"- {m['glibc']}, GLib {m['glib']}, {m['compiler']} ({m['build_type']}: {m['flags']})",
        f"- commit {m['commit']}, {m['date']}, load {m['load_during_sweep']}",
    ]
    if m.get("cache_model"):
        cm = m["cache_model"]
        lines.insert(2, f"- counted with cachegrind's {'reference' if cm['name'] == 'reference' else 'own'} "
                        f"cache model{' for this machine' if cm['name'] != 'reference' else ''}: {cm['text']}")
    return lines
