"""The build's facts, as its graph_modules program prints them: how it was built, the driver's seeded edge
count and default flip count, and per module its program, label, node limit and what graph_new allocates."""

import json
import os

from . import process
from .errors import Failure

LISTING_BYTES = 64 * 1024  # what graph_modules prints, and some 100 bytes a module for each N asked
LISTING_BYTES_PER_NODE = 4096
MODULE_FIELDS = {"module": str, "program": str, "label": str, "default_nodes": int, "max_nodes": int, "bytes": dict}


def build_listing(bin_dir, nodes=()):
    path = os.path.join(bin_dir, "graph_modules")
    where = f"{path}: cannot read the module list"
    if not os.access(path, os.X_OK):
        raise Failure(f"{where} (no such program); build the programs first")
    finished = process.checked([path, *map(str, nodes)], time_limit=30, where=where,
                               stdout_limit=LISTING_BYTES + LISTING_BYTES_PER_NODE * len(nodes))
    try:
        listing = json.loads(finished.stdout.decode())
        check_listing(listing, nodes)
    except (UnicodeDecodeError, ValueError, TypeError, KeyError) as e:
        raise Failure(f"{where} (not the JSON it prints: {e})") from None
    return listing


def check_listing(listing, nodes):
    """Raises ValueError unless the listing has every field the runner reads, of the right type."""
    for key, kind in (("build", dict), ("seed_edges", int), ("default_flips", int), ("modules", list)):
        if not isinstance(listing.get(key), kind):
            raise ValueError(f"no {key!r}")
    for field in ("compiler", "type", "flags"):
        if not isinstance(listing["build"].get(field), str):
            raise ValueError(f"no build {field!r}")
    for m in listing["modules"]:
        for field, kind in MODULE_FIELDS.items():
            if not isinstance(m.get(field), kind):
                raise ValueError(f"a module without {field!r}")
        if any(not isinstance(m["bytes"].get(str(n)), int) for n in nodes):
            raise ValueError(f"{m['program']} without its bytes for every N")


def modules(bin_dir):
    return build_listing(bin_dir)["modules"]
