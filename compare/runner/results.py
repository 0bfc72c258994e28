"""Reading result files back, for diff and the README: this runner's (schema 2) and the older runner's
(no schema field: a bootstrap over runs, no counted figures), both as one shape of cell."""

import json
import os
import re

from . import flipcosts
from .errors import Failure
from .outputs import SCHEMA, SCHEMA_VERSION

FILE = "flip_rates.json"
DEFAULT_LEVEL = 0.15  # the runner's --machine-drift, for files that do not give the level they allowed


def machine_folder(cpu):
    """results/<this>/ for a CPU model: 'Intel(R) Xeon(R) Processor' -> 'intel-xeon-processor'."""
    text = re.sub(r"\((R|TM|tm|r)\)|@.*$|\bCPU\b", " ", cpu)
    return re.sub(r"[^a-z0-9]+", "-", text.lower()).strip("-") or "unknown-cpu"


def cell_v2(c):
    return {"program": c["program"], "representation": c["representation"], "nodes": c["nodes"],
            "huge_pages": c["huge_pages"], "ns": c["ns_per_flip"], "low": c["ns_low"], "high": c["ns_high"],
            "se": c["ns_se"], "passes": c["passes"], "user_ns": c["user_ns_per_flip"],
            "user_low": c["user_ns_low"], "user_high": c["user_ns_high"], "tick_ns": c["tick_ns_per_flip"],
            "tick_bias": c["tick_bias"], "counted": c["counted"], "wide": c["wide"], "capped": c["capped"],
            "peak_bytes": c["peak_bytes"], "flips": c["flips"]}


def cell_v1(c):
    """The older runner's cell: its whole cost and a 95 % bootstrap interval over runs (of one sweep)."""
    low, high = c["whole_ns_low"], c["whole_ns_high"]
    return {"program": c["program"], "representation": c["representation"], "nodes": c["nodes"],
            "huge_pages": c["huge_pages"], "ns": c["whole_ns_per_flip"], "low": low, "high": high,
            "se": (high - low) / 3.92, "passes": c["runs"], "user_ns": None, "user_low": None, "user_high": None,
            "tick_ns": c["ns_per_flip"], "tick_bias": None, "counted": None, "wide": c["wide"],
            "capped": c["capped"], "peak_bytes": c["peak_bytes"], "flips": c["flips"]}


def read(path):
    """{'path', 'version', 'machine', 'cells', 'flips', 'modules', 'memory_cap', 'costs_ns'} of a result file,
    or Failure in one line."""
    try:
        with open(path, "rb") as f:
            raw = f.read()
    except OSError as e:
        raise Failure(f"{path}: cannot read it ({e.strerror})") from None
    try:
        return read_text_json(raw.decode(), path)
    except UnicodeDecodeError as e:
        raise Failure(f"{path}: not a complete JSON file ({e})") from None


def read_text_json(text, path):
    try:
        data = json.loads(text)
    except ValueError as e:
        raise Failure(f"{path}: not a complete JSON file ({e})") from None
    if not isinstance(data, dict):
        raise Failure(f"{path}: not a result file of this runner")
    version = data.get("schema_version", 1) if data.get("schema", SCHEMA) == SCHEMA else None
    if version not in (1, SCHEMA_VERSION):
        raise Failure(f"{path}: schema {data.get('schema')!r} version {data.get('schema_version')!r} is not "
                      f"one this runner reads ({SCHEMA!r} 1 or {SCHEMA_VERSION})")
    try:
        machine = data["machine"]
        for key in ("cpu", "cores", "date", "commit"):
            machine[key]
        cells = [(cell_v2 if version == 2 else cell_v1)(c) for c in data["cells"]]
        flips = data["flips"] if version == 2 else (cells[0]["flips"] if cells else None)
    except (KeyError, TypeError, IndexError) as e:
        raise Failure(f"{path}: not a result file of this runner (no {e} where one is needed)") from None
    if version == 2:
        costs_ns = flipcosts.costs(data.get("google_benchmark"))
    else:
        costs_ns = {(e["benchmark"], e["nodes"]): e["ns"] for e in data.get("flip_costs_ns", [])}
    reference = data.get("reference") if version == 2 else None
    return {"path": path, "version": version, "machine": machine, "cells": cells, "flips": flips,
            "reference_line": reference.get("line") if isinstance(reference, dict) else None,
            "machine_spread": data.get("machine_spread"),
            "machine_level": data.get("machine_level", DEFAULT_LEVEL),
            "modules": data.get("modules", []), "memory_cap": data.get("options", {}).get("memory_cap"),
            "costs_ns": costs_ns}


def committed(results_dir):
    """Every machine's result under results_dir (results/<machine>/flip_rates.json), by folder name."""
    found = {}
    try:
        names = sorted(os.listdir(results_dir))
    except OSError:
        return found
    for name in names:
        path = os.path.join(results_dir, name, FILE)
        if os.path.isfile(path):
            found[name] = read(path)
    return found
