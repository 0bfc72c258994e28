"""The README's install line, run as a user runs it on a copy of the clone: a venv over Debian's
packages, pip without build isolation or an index (nothing downloaded), and the package imported
from the venv outside the source tree."""
import os
import shutil
import subprocess
import sys
import textwrap

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def test_pip_installs_the_package_from_a_clone_offline(tmp_path):
    clone = tmp_path / "clone"
    shutil.copytree(ROOT, clone, ignore=shutil.ignore_patterns(".git", "build*", "__pycache__"))
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)], check=True)
    done = subprocess.run([str(venv / "bin" / "pip"), "install", "--no-build-isolation", "--no-index", "."],
                          cwd=clone, capture_output=True, text=True)
    assert done.returncode == 0, done.stdout[-3000:] + done.stderr[-3000:]
    code = textwrap.dedent("""
        import edge_swaps, networkx as nx
        assert edge_swaps.__file__.startswith(%r), edge_swaps.__file__
        s = edge_swaps.study(nx.karate_club_graph(), samples=1000, seed=1, statistics=["triangles"])
        print(round(s.summary["triangles"]["z"], 2))
    """ % str(venv))
    environment = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    ran = subprocess.run([str(venv / "bin" / "python"), "-c", code], cwd=tmp_path, capture_output=True, text=True,
                         env=environment)
    assert ran.returncode == 0 and ran.stdout == "1.22\n", ran.stderr
