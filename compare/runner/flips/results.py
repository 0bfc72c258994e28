"""Reading flip result files (flip_rates.json) back, for diff and the README, as the records of record.py.

Every field that is read is checked for its kind, so that a bad file is one line (see common/resultfiles); an
optional field that a file lacks is read as absent.  Two optional fields describe a file whose figures were
made otherwise than this runner makes them: "interval", how its cells' intervals were made, and
"flip_costs_ns", its per-operation figures when it has no Google Benchmark output ({"clock", "figures": [{
"benchmark", "nodes", "ns"}]})."""

from . import costs, record
from ..common import resultfiles
from ..common.errors import Failure
from ..common.resultfiles import expect, fits

FILE = "flip_rates.json"
DEFAULT_LEVEL = 0.15  # the runner's --machine-drift, for files that do not give the level they allowed
MACHINE_FIELDS = {"cpu": "text", "cores": "count", "date": "text", "commit": "text", "caches": "object?",
                  "mhz": "text?", "max_mhz": "text?", "cache_model": "object?"}


def read(path):
    """The result file at path (see read_text_json), or Failure in one line."""
    return read_text_json(resultfiles.read_bytes(path), path)


def _machine(data, path):
    machine = data.get("machine")
    if not isinstance(machine, dict):
        raise Failure(f"{path}: not a result file of this runner (no machine block)")
    for key, kind in MACHINE_FIELDS.items():
        expect(machine.get(key), kind, f"the machine's {key!r}", path)
    if machine.get("cache_model") is not None and not isinstance(machine["cache_model"].get("levels"), dict):
        raise Failure(f"{path}: not a result file of this runner (the machine's cache model)")
    return machine


def _modules(data, path):
    modules = expect(data.get("modules") or [], "list", "'modules'", path)
    if not all(isinstance(m, dict) and fits(m.get("label"), "text") and fits(m.get("max_nodes"), "count")
               for m in modules):
        raise Failure(f"{path}: not a result file of this runner (a module without its label or node limit)")
    return modules


def _costs(data, path):
    """({(benchmark, N): ns per call}, the clock if not CPU time)."""
    written = data.get("flip_costs_ns")
    if written is None:
        try:
            return costs.costs(costs.checked_output(data.get("google_benchmark"))), None
        except ValueError as e:
            raise Failure(f"{path}: its per-operation figures are not Google Benchmark's ({e})") from None
    entries = written.get("figures") if isinstance(written, dict) else None
    if not (isinstance(entries, list) and fits(written.get("clock"), "text") and all(
            isinstance(e, dict) and fits(e.get("benchmark"), "text") and fits(e.get("nodes"), "count")
            and fits(e.get("ns"), "number") for e in entries)):
        raise Failure(f"{path}: not a result file of this runner (its per-operation figures)")
    return {(e["benchmark"], e["nodes"]): e["ns"] for e in entries}, written["clock"]


def read_text_json(text, path):
    """{'path', 'machine', 'cells', 'flips', 'reference_line', 'machine_spread', 'machine_level', 'modules',
    'memory_cap', 'costs_ns', 'costs_clock', 'interval'} of a result file's text."""
    data = resultfiles.parse_json(text, path)
    if not isinstance(data, dict):
        raise Failure(f"{path}: not a result file of this runner")
    if (data.get("schema"), data.get("schema_version")) != (record.SCHEMA, record.SCHEMA_VERSION):
        raise Failure(f"{path}: schema {data.get('schema')!r} version {data.get('schema_version')!r} is not "
                      f"one this runner reads ({record.SCHEMA!r} {record.SCHEMA_VERSION})")
    machine = _machine(data, path)
    cells = expect(data.get("cells"), "list", "'cells'", path)
    try:
        cells = [record.read(c) for c in cells]
    except record.BadCell as e:
        raise Failure(f"{path}: not a result file of this runner ({e})") from None
    if any(c["relative"] is None for c in cells):
        record.mark_relative(cells)
    options = expect(data.get("options") or {}, "object", "'options'", path)
    reference = expect(data.get("reference") or {}, "object", "the reference", path)
    costs_ns, clock = _costs(data, path)
    return {"path": path, "machine": machine, "cells": cells,
            "flips": expect(data.get("flips"), "count", "'flips'", path),
            "reference_line": expect(reference.get("line"), "text?", "the reference's line", path),
            "machine_spread": expect(data.get("machine_spread"), "number?", "'machine_spread'", path),
            "machine_level": expect(data.get("machine_level", DEFAULT_LEVEL), "number", "'machine_level'", path),
            "modules": _modules(data, path),
            "memory_cap": expect(options.get("memory_cap"), "count?", "the option 'memory_cap'", path),
            "costs_ns": costs_ns, "costs_clock": clock,
            "interval": expect(data.get("interval"), "text?", "'interval'", path)}


def committed(results_dir):
    """Every machine's result under results_dir (results/<machine>/flip_rates.json), by folder name."""
    return {name: read(path) for name, path in resultfiles.machine_files(results_dir, FILE).items()}

