"""The swap comparison's result file (swaps.json): one SwapRun written as the sweep made it and read back as
written, by compare.py readme (the comparison page's swaps section) and by the tests.

The file holds the machine block (with the memory system's limit), the options (the report's Method among
them), the notes, the cells that ran, the representations skipped at a size (with the reason) and the scaling's
points.  Every field that is read is checked, so that a bad file is one line; an optional one it lacks is absent."""

import dataclasses
import json

from . import cells as swap_cells, limit, options, scaling
from ..common import resultfiles
from ..common.errors import Failure
from ..common.process import figure

FILE = "swaps.json"
SCHEMA = "graph-swap-bench results"
SCHEMA_VERSION = 2
WHOSE = "a swap result of this runner"


@dataclasses.dataclass
class SwapRun:
    machine: dict
    cells: list  # cells.Cell, those skipped among them
    notes: list
    method: options.Method
    points: list = dataclasses.field(default_factory=list)  # scaling.Point


def document(run, settings):
    """The file's text."""
    return json.dumps({"schema": SCHEMA, "schema_version": SCHEMA_VERSION, "machine": run.machine,
                       "options": settings.record(), "notes": run.notes,
                       "cells": [c.record() for c in swap_cells.measured(run.cells)],
                       "skipped": [c.record() for c in run.cells if c.skipped],
                       "scaling": [p.record() for p in run.points]}, indent=1) + "\n"


def _machine(data, path):
    m = data.get("machine")
    if not (isinstance(m, dict) and isinstance(m.get("cpu"), str) and isinstance(m.get("cores"), int)
            and isinstance(m.get("kernel"), str)):
        raise Failure(f"{path}: not {WHOSE} (its machine)")
    if m.get("memory_limit") is not None:
        if not isinstance(m["memory_limit"], dict):
            raise Failure(f"{path}: not {WHOSE} (its machine's memory limit)")
        for key in limit.FIGURES:
            figure(m["memory_limit"], key, path)
    build = m.get("build") if isinstance(m.get("build"), dict) else {}
    return {"compiler": build.get("compiler", "?"), "build_type": build.get("type", "?"), **m}


def read(path):
    """The SwapRun of a result file, or Failure in one line."""
    data = resultfiles.parse_json(resultfiles.read_bytes(path), path)
    if not isinstance(data, dict) or data.get("schema") != SCHEMA:
        raise Failure(f"{path}: not {WHOSE}")
    notes = resultfiles.expect(data.get("notes") or [], "list", "its notes", path, WHOSE)
    if not all(isinstance(n, str) for n in notes):
        raise Failure(f"{path}: not {WHOSE} (its notes)")
    written = [*resultfiles.expect(data.get("cells"), "list", "its cells", path, WHOSE),
               *resultfiles.expect(data.get("skipped") or [], "list", "its skipped cells", path, WHOSE)]
    try:
        method = options.Method.read(data.get("options"))
    except ValueError as e:
        raise Failure(f"{path}: not {WHOSE} ({e})") from None
    points = scaling.read(resultfiles.expect(data.get("scaling") or [], "list", "its scaling", path, WHOSE), path)
    return SwapRun(_machine(data, path), [swap_cells.read(c, path) for c in written], notes, method, points)


def committed(results_dir):
    """The newest swap result under results_dir (results/<machine>/swaps.json), read, or None."""
    found = [read(path) for path in resultfiles.machine_files(results_dir, FILE).values()]
    return max(found, key=lambda r: r.machine.get("date", ""), default=None)
