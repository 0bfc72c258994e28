"""Reading result files back, for both commands: a regular file of bounded size, its JSON, the kinds of the
fields read, and the committed results' folders (results/<machine>/<file>).

A file is read only if it is a regular file of at most MAX_BYTES, and every field that is read is checked for
its kind, so that a bad file (cut short, nested without end, a string where a figure belongs, a folder) is one
line.  A field that a file may lack is read as absent."""

import json
import math
import os
import stat

from .errors import Failure

MAX_BYTES = 64 * 2**20  # a sweep of every option's largest values writes some 5 MB


def read_bytes(path, limit=MAX_BYTES):
    """The bytes of a regular file of at most limit bytes, or Failure in one line.  Opened without waiting (a
    FIFO would wait for a writer) and checked by the descriptor, so that what is read is what was checked."""
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC)
    except OSError as e:
        raise Failure(f"{path}: cannot read it ({e.strerror})") from None
    st = os.fstat(fd)
    if not stat.S_ISREG(st.st_mode):
        os.close(fd)  # a folder's descriptor cannot become a file object
        raise Failure(f"{path}: {'a folder, not a result file' if stat.S_ISDIR(st.st_mode) else 'not a regular file'}")
    with os.fdopen(fd, "rb") as f:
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


def finite(value):
    return isinstance(value, (int, float)) and not isinstance(value, bool) and math.isfinite(value)


# kind: "text", "count" (an int at or above 0), "number" (finite), "flag" (a bool), "list", "object", "numbers"
# (an object of finite numbers), "raw" (kept as written); a trailing "?" admits null (and a missing field).
KINDS = {
    "text": lambda v: isinstance(v, str),
    "count": lambda v: isinstance(v, int) and not isinstance(v, bool) and v >= 0,
    "number": finite,
    "flag": lambda v: isinstance(v, bool),
    "list": lambda v: isinstance(v, list),
    "object": lambda v: isinstance(v, dict),
    "numbers": lambda v: isinstance(v, dict) and all(finite(x) for x in v.values()),
    "raw": lambda v: True,
}


def fits(value, kind):
    if value is None:
        return kind.endswith("?")
    return KINDS[kind.rstrip("?")](value)


def expect(value, kind, what, path, whose="a result file of this runner"):
    """value if it is of kind, else Failure naming what."""
    if not fits(value, kind):
        raise Failure(f"{path}: not {whose} ({what} is not {kind.rstrip('?')})")
    return value


def machine_files(results_dir, file):
    """{machine folder: path} of each results/<machine>/<file> under results_dir, by folder name."""
    try:
        names = sorted(os.listdir(results_dir))
    except OSError:
        return {}
    paths = {name: os.path.join(results_dir, name, file) for name in names}
    return {name: path for name, path in paths.items() if os.path.isfile(path)}
