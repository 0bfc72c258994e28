"""Reading result files back, for diff and the README: this runner's (schema 2) and the older runner's (no
schema field: a bootstrap over runs, no counted figures), both as the records of record.py.

A file is read only if it is a regular file of at most MAX_BYTES, and every field that is read is checked for
its kind, so that a bad file (cut short, nested without end, a string where a figure belongs) is one line."""

import json
import os
import stat

from . import flipcosts, record
from .errors import Failure

FILE = "flip_rates.json"
MAX_BYTES = 64 * 2**20  # a sweep of every option's largest values writes some 5 MB
DEFAULT_LEVEL = 0.15  # the runner's --machine-drift, for files that do not give the level they allowed
MACHINE_FIELDS = {"cpu": "text", "cores": "count", "date": "text", "commit": "text"}


def read_bytes(path, limit=MAX_BYTES):
    """The bytes of a regular file of at most limit bytes, or Failure in one line.  Opened without waiting (a
    FIFO would wait for a writer) and checked by the descriptor, so that what is read is what was checked."""
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC)
    except OSError as e:
        raise Failure(f"{path}: cannot read it ({e.strerror})") from None
    with os.fdopen(fd, "rb") as f:
        st = os.fstat(fd)
        if not stat.S_ISREG(st.st_mode):
            raise Failure(f"{path}: not a regular file")
        if st.st_size > limit:
            raise Failure(f"{path}: {st.st_size} bytes, more than a result file's {limit}")
        try:
            data = f.read(limit + 1)
        except OSError as e:
            raise Failure(f"{path}: cannot read it ({e.strerror})") from None
    if len(data) > limit:
        raise Failure(f"{path}: more than a result file's {limit} bytes")
    return data


def parse_json(data, path):
    """A JSON text's value, or Failure in one line (bytes that are not UTF-8, a cut file, endless nesting)."""
    try:
        return json.loads(data)
    except (UnicodeDecodeError, ValueError) as e:
        raise Failure(f"{path}: not a complete JSON file ({e})") from None
    except RecursionError:
        raise Failure(f"{path}: not a result file of this runner (nested too deeply)") from None


def read(path):
    """The result file at path (see read_text_json), or Failure in one line."""
    return read_text_json(read_bytes(path), path)


def _expect(value, kind, what, path):
    if not record._fits(value, kind):
        raise Failure(f"{path}: not a result file of this runner ({what} is not {kind.rstrip('?')})")
    return value


def read_text_json(text, path):
    """{'path', 'version', 'machine', 'cells', 'flips', 'reference_line', 'machine_spread', 'machine_level',
    'modules', 'memory_cap', 'costs_ns'} of a result file's text."""
    data = parse_json(text, path)
    if not isinstance(data, dict):
        raise Failure(f"{path}: not a result file of this runner")
    version = data.get("schema_version", 1) if data.get("schema", record.SCHEMA) == record.SCHEMA else None
    if version not in (1, record.SCHEMA_VERSION):
        raise Failure(f"{path}: schema {data.get('schema')!r} version {data.get('schema_version')!r} is not "
                      f"one this runner reads ({record.SCHEMA!r} 1 or {record.SCHEMA_VERSION})")
    machine = data.get("machine")
    if not isinstance(machine, dict):
        raise Failure(f"{path}: not a result file of this runner (no machine block)")
    for key, kind in MACHINE_FIELDS.items():
        _expect(machine.get(key), kind, f"the machine's {key!r}", path)
    if not isinstance(machine.get("caches", {}), dict) or not isinstance(machine.get("mhz", ""), str) \
            or not isinstance(machine.get("max_mhz") or "", str):
        raise Failure(f"{path}: not a result file of this runner (the machine's caches or clock)")
    model = machine.get("cache_model")
    if model is not None and not (isinstance(model, dict) and isinstance(model.get("levels"), dict)):
        raise Failure(f"{path}: not a result file of this runner (the machine's cache model)")
    cells = _expect(data.get("cells"), "raw", "'cells'", path)
    if not isinstance(cells, list):
        raise Failure(f"{path}: not a result file of this runner (no list of cells)")
    try:
        cells = [(record.read if version == 2 else record.read_v1)(c) for c in cells]
    except record.BadCell as e:
        raise Failure(f"{path}: not a result file of this runner ({e})") from None
    if any(c["relative"] is None for c in cells):
        record.mark_relative(cells)
    if version == 2:
        flips = _expect(data.get("flips"), "count", "'flips'", path)
        level = _expect(data.get("machine_level", DEFAULT_LEVEL), "number", "'machine_level'", path)
        spread = _expect(data.get("machine_spread"), "number?", "'machine_spread'", path)
        modules = _expect(data.get("modules", []), "raw", "'modules'", path)
        if not isinstance(modules, list) or not all(
                isinstance(m, dict) and record._fits(m.get("label"), "text")
                and record._fits(m.get("max_nodes"), "count")
                for m in modules):
            raise Failure(f"{path}: not a result file of this runner (a module without its label or node limit)")
        options = data.get("options", {})
        cap = _expect(options.get("memory_cap") if isinstance(options, dict) else None, "count?",
                      "the option 'memory_cap'", path)
        reference = data.get("reference")
        line = reference.get("line") if isinstance(reference, dict) else None
        _expect(line, "text?", "the reference's line", path)
        try:
            costs_ns = flipcosts.costs(flipcosts.checked_output(data.get("google_benchmark")))
        except ValueError as e:
            raise Failure(f"{path}: its per-operation figures are not Google Benchmark's ({e})") from None
    else:
        flips = cells[0]["flips"] if cells else None
        level, spread, modules, cap, line = DEFAULT_LEVEL, None, [], None, None
        entries = data.get("flip_costs_ns", [])
        if not isinstance(entries, list) or not all(
                isinstance(e, dict) and isinstance(e.get("benchmark"), str) and record._fits(e.get("nodes"), "count")
                and record.finite(e.get("ns")) for e in entries):
            raise Failure(f"{path}: not a result file of this runner (its per-operation figures)")
        costs_ns = {(e["benchmark"], e["nodes"]): e["ns"] for e in entries}
    return {"path": path, "version": version, "machine": machine, "cells": cells, "flips": flips,
            "reference_line": line, "machine_spread": spread, "machine_level": level, "modules": modules,
            "memory_cap": cap, "costs_ns": costs_ns}


def machine_files(results_dir, file):
    """{machine folder: path} of each results/<machine>/<file> under results_dir, by folder name."""
    try:
        names = sorted(os.listdir(results_dir))
    except OSError:
        return {}
    paths = {name: os.path.join(results_dir, name, file) for name in names}
    return {name: path for name, path in paths.items() if os.path.isfile(path)}


def committed(results_dir):
    """Every machine's result under results_dir (results/<machine>/flip_rates.json), by folder name."""
    return {name: read(path) for name, path in machine_files(results_dir, FILE).items()}
