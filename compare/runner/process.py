"""Running the measured programs, and ending them and our temporaries when the runner is stopped.

A run is one program in a process group (and session) of its own, its output read through pipes with a
bound, its end seen through a pidfd and reaped with wait4, whose rusage gives its user and system time to
the microsecond.  The wait never depends on the pipes reaching end-of-file: a child that left the group and
holds standard output open must not keep the runner waiting.

The peak memory comes from GNU time, which starts the program: the kernel keeps, in a process's peak, the
memory it held before its exec, and a process forked from the runner holds all of the runner's (some 15 MB,
more than a small program's own 3 MB).  A program forked from GNU time starts from GNU time's 1.5 MB, as it
always did.  wait4's user and system time of GNU time include the program's, plus some 1.4 ms of its own,
the same in every run (a setup-only run subtracts it).

Live process groups and temporaries are kept here, so that SIGINT, SIGTERM or SIGHUP to the runner ends
every program it started and removes every file it was writing aside.  Short windows in which a signal would
leave things half done (a program started but not yet registered, results half moved into place) hold the
signal back until they end.
"""

import atexit
import dataclasses
import os
import selectors
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

from .errors import Failure

GNU_TIME = "/usr/bin/time"  # the program's own peak memory: see run
STOPPING_SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)
READ_SIZE = 65536
PIPE_MAX = 1 << 20  # the most a pipe can hold (Linux's default pipe-max-size)


@dataclasses.dataclass
class Finished:
    argv: list
    returncode: int | None  # exit status if it exited
    signal: int | None  # the signal that killed it, if one did
    stdout: bytes  # at most stdout_limit bytes
    stderr: bytes  # its last stderr_limit bytes
    user_s: float  # from wait4's rusage, microsecond precision
    system_s: float
    max_rss_kib: int
    wall_s: float


# ---------------------------------------------------------------- one run


def run(argv, *, time_limit, env=None, cwd=None, stdout_limit=64 * 1024, stderr_limit=64 * 1024, where=None):
    """Runs argv (no shell) within time_limit seconds and returns how it finished; the caller judges the
    exit status (describe_exit).  Failure if it cannot start, writes more than stdout_limit bytes on
    standard output, or is still running at the limit; the whole group is killed first."""
    where = where or " ".join([os.path.basename(argv[0]), *argv[1:]])
    _check_runnable(argv[0], env, where)
    usage_r, usage_w = os.pipe()
    began = time.monotonic()
    try:
        try:
            proc = _start(argv, usage_w, env, cwd, where)
        finally:
            os.close(usage_w)  # GNU time holds it now
        try:
            out, err, usage, status, rusage = _collect(proc, usage_r, began + time_limit, stdout_limit,
                                                       stderr_limit, where, time_limit)
        finally:
            _end_run(proc)
    finally:
        os.close(usage_r)
    returncode, killed_by, max_rss = _outcome(status, usage)
    return Finished(argv=list(argv), returncode=returncode, signal=killed_by, stdout=bytes(out),
                    stderr=bytes(err[max(len(err) - stderr_limit, 0):]), user_s=rusage.ru_utime,
                    system_s=rusage.ru_stime, max_rss_kib=max_rss, wall_s=time.monotonic() - began)


def _start(argv, usage_w, env, cwd, where):
    """GNU time running argv in a new session, registered as live before a signal can be handled."""
    with held_signals():
        try:
            proc = subprocess.Popen([GNU_TIME, "-f", "%M", "-o", f"/dev/fd/{usage_w}", "--", *argv],
                                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                    pass_fds=(usage_w,), env=env, cwd=cwd, start_new_session=True)
        except OSError as e:
            raise Failure(f"{where}: cannot run {argv[0]}: {e.strerror}") from None
        _live.add(proc.pid)
    return proc


def _check_runnable(program, env, where):
    """GNU time reports a program it cannot start like one that exited with 127 or 126: look first."""
    if not os.access(GNU_TIME, os.X_OK):
        raise Failure(f"{GNU_TIME} (GNU time, Debian package time) is needed for each run's peak memory")
    path = program if "/" in program else shutil.which(program, path=(env or os.environ).get("PATH"))
    if path is None or not os.path.exists(path):
        raise Failure(f"{where}: cannot run {program}: no such file")
    if not os.path.isfile(path) or not os.access(path, os.X_OK):
        raise Failure(f"{where}: cannot run {program}: not an executable file")


def _outcome(status, usage):
    """(exit status, signal, peak KiB) from GNU time's wait status and the lines it wrote: it exits with
    128 + the signal that killed the program, and says so in a line of its own."""
    lines = usage.decode(errors="replace").splitlines()
    rss = int(lines[-1]) if lines and lines[-1].isdigit() else 0
    killed = [line for line in lines if line.startswith("Command terminated by signal ")]
    if killed:
        return None, int(killed[-1].split()[-1]), rss
    if os.WIFSIGNALED(status):
        return None, os.WTERMSIG(status), rss
    return os.WEXITSTATUS(status), None, rss


def _collect(proc, usage_r, deadline, stdout_limit, stderr_limit, where, time_limit):
    """Reads both pipes until the program exits, then what they and GNU time's usage pipe already hold;
    returns (stdout, stderr, usage, wait status, rusage).  Its other processes are killed when it exits:
    nothing of a run outlives it."""
    out, err, usage = bytearray(), bytearray(), bytearray()
    pidfd = os.pidfd_open(proc.pid)
    with selectors.DefaultSelector() as sel:
        sel.register(proc.stdout, selectors.EVENT_READ, out)
        sel.register(proc.stderr, selectors.EVENT_READ, err)
        sel.register(pidfd, selectors.EVENT_READ, None)
        exited = False
        try:
            while not exited:
                left = deadline - time.monotonic()
                events = sel.select(left) if left > 0 else []
                if not events:
                    kill_tree(proc.pid)
                    raise Failure(f"{where}: no report after {seconds(time_limit)} s, the time limit; stopped")
                for key, _ in events:
                    if key.data is None:
                        exited = True
                    elif not _read(key.fileobj, key.data, sel):
                        continue
                    if len(out) > stdout_limit:
                        kill_tree(proc.pid)
                        raise Failure(f"{where}: wrote more than {stdout_limit} bytes on standard output, "
                                      "far more than a report; stopped")
                    if len(err) > 2 * stderr_limit:
                        del err[:len(err) - stderr_limit]
        finally:
            os.close(pidfd)
    # It has exited but is not reaped yet, so its process group id cannot have been reused.
    _kill_group(proc.pid)
    _drain(proc.stdout.fileno(), out, stdout_limit + 1 - len(out))
    _drain(proc.stderr.fileno(), err, PIPE_MAX)
    _drain(usage_r, usage, PIPE_MAX)
    if len(out) > stdout_limit:
        raise Failure(f"{where}: wrote more than {stdout_limit} bytes on standard output, far more than a report")
    _, status, rusage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    return out, err, usage, status, rusage


def _read(stream, buffer, sel):
    """One read into buffer; False (and the stream left alone) at end-of-file."""
    data = os.read(stream.fileno(), READ_SIZE)
    if not data:
        sel.unregister(stream)
        return False
    buffer += data
    return True


def _drain(fd, buffer, budget):
    """Up to budget bytes of what a pipe already holds, without waiting for writers that are still alive
    outside the group (one that keeps writing is cut off at the budget)."""
    os.set_blocking(fd, False)
    try:
        while budget > 0:
            data = os.read(fd, min(READ_SIZE, budget))
            if not data:
                break
            buffer += data
            budget -= len(data)
    except BlockingIOError:
        pass


def _end_run(proc):
    """Whatever happened: the program is killed and reaped if it is not yet, its pipes closed, and it is no
    longer live."""
    if proc.returncode is None:
        kill_tree(proc.pid)
        os.wait4(proc.pid, 0)
        proc.returncode = -signal.SIGKILL
    proc.stdout.close()
    proc.stderr.close()
    _live.discard(proc.pid)


def seconds(value):
    """A time limit as people write it: 30, 1.5."""
    return f"{value:.2f}".rstrip("0").rstrip(".")


def describe_exit(f):
    """None if the program exited with status 0; else what went wrong, with its last line on stderr."""
    if f.returncode == 0:
        return None
    if f.signal is not None:
        what = f"killed by signal {signal_name(f.signal)}"
    else:
        what = f"exit status {f.returncode}"
    last = f.stderr.decode(errors="replace").strip().splitlines()
    return f"{what}: {last[-1].strip()}" if last else what


def signal_name(number):
    try:
        return f"{signal.Signals(number).name} ({number})"
    except ValueError:
        return f"{number}"


# ---------------------------------------------------------------- killing


def kill_tree(pid):
    """SIGKILL to pid's process group and to every descendant of pid, found through /proc before the kill:
    a child that made a session of its own (setsid) is outside the group but still holds our pipes."""
    for child in _descendants(pid):
        try:
            os.kill(child, signal.SIGKILL)
        except ProcessLookupError:
            pass
    _kill_group(pid)


def _kill_group(pgid):
    try:
        os.killpg(pgid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def _descendants(pid):
    children = {}
    for entry in os.scandir("/proc"):
        if entry.name.isdigit():
            try:
                with open(f"/proc/{entry.name}/stat", "rb") as f:
                    fields = f.read().rpartition(b")")[2].split()
            except OSError:
                continue
            children.setdefault(int(fields[1]), []).append(int(entry.name))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


# ---------------------------------------------------------------- temporaries


_live = set()  # process group ids of the runs in progress
_temporaries = {}  # path: True to remove it whole, False for a folder we made, removed only if empty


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
    """On SIGINT, SIGTERM or SIGHUP the runner stops as described at the top."""
    for number in STOPPING_SIGNALS:
        signal.signal(number, _on_signal)


def _on_signal(number, frame):
    global _pending
    if _holders:
        _pending = number
    else:
        _stop(number)


def _stop(number):
    """Kills every live run, removes every temporary, says so in one line and exits with 128 + the signal.
    os._exit, not an exception: no code of the interrupted run may go on writing."""
    for pid in list(_live):
        kill_tree(pid)
    remove_temporaries()
    try:
        os.write(sys.stderr.fileno(), f"compare: stopped by {signal_name(number)}\n".encode())
    except (OSError, AttributeError, ValueError):
        pass
    os._exit(128 + number)
