"""What the runner writes: progress that never stops a sweep, the report on standard output, and the
results published all together or not at all.

Results are written aside, in a temporary folder inside --out (the same file system, so that moving them in
is a rename), every write checked to its close; the plot is accepted only if gnuplot exited with status 0
and left a whole PNG.  Only then do they replace the earlier results, with the README, in a window that a
signal cannot cut (see cleanup.held_signals).  Whatever fails before leaves --out and the README as they
were, and a folder tree made for --out is removed again.
"""

import errno
import os
import stat
import struct
import sys
import tempfile
import zlib

from . import cleanup
from .errors import Failure

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"

_made = []  # the folders check_out made for --out, the outermost first


# ---------------------------------------------------------------- standard streams


def log(text):
    """One progress line on standard error, dropped if it is closed or full: the sweep and its results
    matter more than the news of them."""
    try:
        _emit(sys.stderr, text + "\n")
    except (OSError, ValueError, AttributeError):
        pass


def write_stdout(text):
    """The report on standard output; Failure, in one line, if it is closed or full."""
    if sys.stdout is None:
        raise Failure("cannot write the report: standard output is closed")
    try:
        _emit(sys.stdout, text)
    except (OSError, ValueError) as e:
        raise Failure(f"cannot write the report on standard output: {getattr(e, 'strerror', None) or e}") from None


def _emit(stream, text):
    """Flushed at once, so that a failure shows here: text left in Python's buffer would be written at
    exit, where a failure changes the exit status of a sweep whose results are written."""
    stream.write(text)
    stream.flush()


# ---------------------------------------------------------------- checks before the sweep


def check_out_path(path):
    """What can be said of the results' folder without making anything: it is a folder, or the nearest folder
    that exists on its way can take the new ones."""
    if os.path.lexists(path) and not os.path.isdir(path):
        raise Failure(f"--out: {path} is not a folder")
    missing = _missing_folders(path)
    parent = os.path.dirname(missing[0]) if missing else os.path.abspath(path)
    if not os.path.isdir(parent):
        raise Failure(f"--out: cannot write in {path}: {os.strerror(errno.ENOTDIR)}")
    if not os.access(parent, os.W_OK | os.X_OK):
        raise Failure(f"--out: cannot write in {path}: {os.strerror(errno.EACCES)}")


def check_out(path):
    """The results' folder exists or can be made, and takes files: checked before the first run.  The
    folders made here are temporaries until publish fills them, so that a run that fails or is stopped
    leaves no empty tree behind."""
    check_out_path(path)
    try:
        for folder in _missing_folders(path):
            with cleanup.held_signals():
                os.mkdir(folder)
                cleanup.register_temporary(folder, whole=False)
                _made.append(folder)
        with cleanup.temporary_dir(path, ".compare-") as aside, open(os.path.join(aside, "probe"), "wb") as f:
            f.write(b"a file\n")
    except OSError as e:
        raise Failure(f"--out: cannot write in {path}: {e.strerror}") from None


def _missing_folders(path):
    missing = []
    path = os.path.abspath(path)
    while not os.path.lexists(path):
        missing.append(path)
        path = os.path.dirname(path)
    return missing[::-1]


def check_readme(path):
    """The README to rewrite is a regular file that we can read and replace: a device such as /dev/zero
    would be read without end after the sweep (stat, not open: opening a FIFO would wait for a writer)."""
    try:
        mode = os.stat(path).st_mode
    except OSError as e:
        raise Failure(f"--readme: {path}: {e.strerror}") from None
    if not stat.S_ISREG(mode):
        raise Failure(f"--readme: {path} is not a regular file")
    folder = os.path.dirname(os.path.realpath(path))
    if not os.access(path, os.R_OK | os.W_OK) or not os.access(folder, os.W_OK | os.X_OK):
        raise Failure(f"--readme: cannot read and replace {path}")


# ---------------------------------------------------------------- writing


def write_file(path, data, shown=None):
    """Writes data (text as UTF-8) to path, every error caught, the close's too: a full disk may show only
    when the last buffer is written.  shown is the name to give in the message."""
    try:
        with open(path, "wb") as f:
            f.write(data.encode() if isinstance(data, str) else data)
    except OSError as e:
        raise Failure(f"cannot write {shown or path}: {e.strerror}") from None


def check_png(path, shown=None):
    """Failure unless path is a whole PNG: its signature, then chunks whose lengths and CRCs hold, the last
    an IEND that ends the file.  gnuplot exits with status 0 when a full disk cut its PNG short."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        raise Failure(f"cannot read {shown or path}: {e.strerror}") from None
    problem = _png_problem(data)
    if problem:
        raise Failure(f"{shown or path} is not a complete PNG: {problem}")


def _png_problem(data):
    if not data.startswith(PNG_SIGNATURE):
        return "no PNG signature"
    at = len(PNG_SIGNATURE)
    while at + 12 <= len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        end = at + 12 + length
        if end > len(data):
            break
        if zlib.crc32(data[at + 4:end - 4]) != struct.unpack(">I", data[end - 4:end])[0]:
            return f"its {kind.decode('latin-1')} chunk has a wrong CRC"
        if kind == b"IEND":
            return None if end == len(data) else "bytes after its IEND chunk"
        at = end
    return "it ends before its IEND chunk"


# ---------------------------------------------------------------- publishing


def publish(out, files, draw=None, readme=None):
    """Writes files ({name: text or bytes}) and what draw(aside) makes (it returns the names) aside, and
    only when all of them are whole moves them into out, with readme = (path, text) replacing the README.
    On a failure out and the README stay as they were, and Failure says what failed."""
    try:
        with cleanup.temporary_dir(out, ".compare-") as aside:
            for name, data in files.items():
                write_file(os.path.join(aside, name), data, shown=os.path.join(out, name))
            names = list(files) + (_drawn(draw, aside, out) if draw else [])
            for name in names:
                if os.path.isdir(os.path.join(out, name)):
                    raise Failure(f"cannot replace {os.path.join(out, name)}: it is a folder")
            _move_in(aside, out, names, readme)
    except OSError as e:
        raise Failure(f"cannot write in {out}: {e.strerror}") from None


def _drawn(draw, aside, out):
    """The files draw made in aside, each there and whole."""
    try:
        names = list(draw(aside))
    except OSError as e:
        raise Failure(f"cannot draw the plot in {out}: {e.strerror}") from None
    for name in names:
        path = os.path.join(aside, name)
        if not os.path.isfile(path):
            raise Failure(f"the plot made no {os.path.join(out, name)}")
        if name.endswith(".png"):
            check_png(path, shown=os.path.join(out, name))
    return names


def _move_in(aside, out, names, readme):
    """The README first, as a whole new file renamed over the old (a failure there leaves all as it was),
    then the results; no signal can stop it halfway."""
    staged = _stage_readme(*readme) if readme else None
    try:
        with cleanup.held_signals():
            if staged:
                os.replace(staged, os.path.realpath(readme[0]))
            for name in names:
                os.replace(os.path.join(aside, name), os.path.join(out, name))
            for folder in _made:
                cleanup.unregister_temporary(folder)
    except OSError as e:
        raise Failure(f"cannot replace {e.filename2 or e.filename}: {e.strerror}") from None
    finally:
        if staged:
            if os.path.exists(staged):
                os.unlink(staged)
            cleanup.unregister_temporary(staged)


def _stage_readme(path, text):
    """The new README written beside the old one (a rename must not cross file systems), with its mode."""
    target = os.path.realpath(path)
    with cleanup.held_signals():
        fd, staged = tempfile.mkstemp(dir=os.path.dirname(target), prefix=f".{os.path.basename(target)}.")
        cleanup.register_temporary(staged)
    os.close(fd)
    try:
        write_file(staged, text, shown=path)
        os.chmod(staged, stat.S_IMODE(os.stat(target).st_mode))
    except BaseException:
        os.unlink(staged)
        cleanup.unregister_temporary(staged)
        raise
    return staged
