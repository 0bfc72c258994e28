"""Ending what the runner started, and removing what it was writing aside, whatever way a run ends.

Every run carries a token in its environment (STRAY_MARK=<runner pid>.<run number>), which its program's
children inherit, setsid or not: once the run has ended, whatever still carries its token is killed, wherever
it was reparented.  The runner is also a child subreaper, so that an orphan of a run is reparented to it
rather than to init, and can be reaped once killed.

Live process groups and temporaries are kept here, so that SIGINT, SIGTERM or SIGHUP to the runner ends
every program it started and removes every file it was writing aside.  Short windows in which a signal would
leave things half done (a program started but not yet registered, results half moved into place) hold the
signal back until they end.
"""

import atexit
import ctypes
import itertools
import os
import shutil
import signal
import sys
import tempfile
import threading

STOPPING_SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)
STRAY_MARK = "GRAPH_BENCH_RUN"
PR_SET_CHILD_SUBREAPER = 36

_live = set()  # process group ids of the runs in progress
_temporaries = {}  # path: True to remove it whole, False for a folder we made, removed only if empty
_tokens = itertools.count(1)


# ---------------------------------------------------------------- programs


def run_token():
    """A token for one run's environment, unique among this runner's runs."""
    return f"{os.getpid()}.{next(_tokens)}"


def become_subreaper():
    """Orphans of the runs are reparented to the runner (Linux 3.4 and later; elsewhere a no-op)."""
    try:
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    except (OSError, AttributeError):
        pass


def kill_tree(pid):
    """SIGKILL to pid's process group and to every descendant of pid, found through /proc before the kill:
    a child that made a session of its own (setsid) is outside the group but still holds our pipes."""
    for child in _descendants(pid):
        _kill(child)
    kill_group(pid)


def kill_group(pgid):
    try:
        os.killpg(pgid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def end_strays(token):
    """Kills every process whose environment carries the token (a whole run's, or with token a runner's
    pid and a dot, all of its runs'), and reaps those reparented to the runner."""
    mark = f"{STRAY_MARK}={token}".encode()
    for pid, parent in _processes():
        if pid == os.getpid():
            continue
        try:
            with open(f"/proc/{pid}/environ", "rb") as f:
                environ = f.read().split(b"\0")
        except OSError:
            continue
        if any(entry == mark or (token.endswith(".") and entry.startswith(mark)) for entry in environ):
            _kill(pid)
            if parent == os.getpid():
                try:
                    os.waitpid(pid, 0)
                except ChildProcessError:
                    pass


def _kill(pid):
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def _processes():
    """(pid, parent pid) of every process /proc shows."""
    found = []
    for entry in os.scandir("/proc"):
        if entry.name.isdigit():
            try:
                with open(f"/proc/{entry.name}/stat", "rb") as f:
                    fields = f.read().rpartition(b")")[2].split()
            except OSError:
                continue
            found.append((int(entry.name), int(fields[1])))
    return found


def _descendants(pid):
    children = {}
    for child, parent in _processes():
        children.setdefault(parent, []).append(child)
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def add_live(pid):
    _live.add(pid)


def discard_live(pid):
    _live.discard(pid)


def kill_live():
    for pid in list(_live):
        kill_tree(pid)


# ---------------------------------------------------------------- temporaries


def register_temporary(path, whole=True):
    _temporaries[path] = whole


def unregister_temporary(path):
    _temporaries.pop(path, None)


def remove_temporaries():
    """Removes every registered temporary, the last registered first (a folder aside before the folder
    made for it); run at exit too, so that a failed run leaves nothing behind."""
    for path, whole in reversed(list(_temporaries.items())):
        try:
            if not whole:
                os.rmdir(path)
            elif os.path.isdir(path) and not os.path.islink(path):
                shutil.rmtree(path, ignore_errors=True)
            else:
                os.unlink(path)
        except OSError:
            pass
        unregister_temporary(path)


atexit.register(remove_temporaries)


class temporary_dir:
    """A folder made in parent and registered until the with-block ends, then removed with what it holds."""

    def __init__(self, parent, prefix):
        self.parent, self.prefix = parent, prefix

    def __enter__(self):
        with held_signals():
            self.path = tempfile.mkdtemp(dir=self.parent, prefix=self.prefix)
            register_temporary(self.path)
        return self.path

    def __exit__(self, *exc):
        shutil.rmtree(self.path, ignore_errors=True)
        unregister_temporary(self.path)


# ---------------------------------------------------------------- signals


_hold = threading.Lock()
_holders = 0  # windows in progress in which a stopping signal waits
_pending = None  # the signal that arrived in one


class held_signals:
    """A window in which a stopping signal waits until the window ends: a program started is registered,
    results are moved into place all together."""

    def __enter__(self):
        global _holders
        with _hold:
            _holders += 1

    def __exit__(self, *exc):
        global _holders
        with _hold:
            _holders -= 1
            ready = _holders == 0 and _pending is not None
        if ready:
            _stop(_pending)


def install_signal_handlers():
    """On SIGINT, SIGTERM or SIGHUP the runner stops as described at the top; its runs' orphans come to it."""
    become_subreaper()
    for number in STOPPING_SIGNALS:
        signal.signal(number, _on_signal)


def signal_name(number):
    try:
        return f"{signal.Signals(number).name} ({number})"
    except ValueError:
        return f"{number}"


def _on_signal(number, frame):
    global _pending
    if _holders:
        _pending = number
    else:
        _stop(number)


def _stop(number):
    """Kills every live run and its strays, removes every temporary, says so in one line and exits with
    128 + the signal.  os._exit, not an exception: no code of the interrupted run may go on writing."""
    kill_live()
    end_strays(f"{os.getpid()}.")
    remove_temporaries()
    try:
        os.write(sys.stderr.fileno(), f"compare: stopped by {signal_name(number)}\n".encode())
    except (OSError, AttributeError, ValueError):
        pass
    os._exit(128 + number)
