"""gnuplot for both commands' plots: it runs in the folder it draws in and reads its data by relative names, so no
path of the user's ever enters its script; every text in a script is quoted with quote or dquote."""

import os
import shutil

from . import files, process


def quote(text):
    """A gnuplot single-quoted string: inside one, a quote is written twice and nothing else is special."""
    return "'" + str(text).replace("'", "''") + "'"


def dquote(text):
    """A gnuplot double-quoted string, for texts with line breaks: backslashes and quotes escaped."""
    return '"' + str(text).replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n") + '"'


def run(folder, script, time_limit=120):
    """Runs gnuplot on script in folder, as a run that a signal ends; the script names its files relative
    to folder (the script by its name there too: a relative folder joined to it again would name a file
    that is not there), so that no path needs quoting.  Failure unless gnuplot exits with status 0."""
    files.write_file(os.path.join(folder, "plot.gp"), script)
    process.checked(["gnuplot", "plot.gp"], time_limit=time_limit, cwd=folder, where="gnuplot")


def available():
    return shutil.which("gnuplot") is not None
