"""The Python package edge_swaps (python/edge_swaps) and its engine (python/engine_module.cpp), built
by the project's CMake build, for `pip install .` from a clone: with Debian's setuptools and no
download, `pip install --no-build-isolation .` in a venv made with --system-site-packages (README).
The build needs what scripts/deps.sh build installs; CMAKE_BUILD_PARALLEL_LEVEL caps its jobs."""
import os
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = os.path.dirname(os.path.abspath(__file__))


class CMakeBuild(build_ext):
    """The module built by CMake (the target edge_swaps_python) and put where setuptools wants it."""

    def build_extension(self, ext):
        build = os.path.join(os.path.abspath(self.build_temp), "cmake")
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(len(os.sched_getaffinity(0))))
        subprocess.run(["cmake", "-S", ROOT, "-B", build, "-DCMAKE_BUILD_TYPE=Release", "-DGRAPH_BENCH_TESTS=OFF",
                        "-DGRAPH_BENCH_PYTHON=ON", "-DGRAPH_BENCH_PYTHON_EXECUTABLE=" + sys.executable], check=True)
        subprocess.run(["cmake", "--build", build, "--target", "edge_swaps_python", "--parallel", jobs], check=True)
        target = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(os.path.join(build, "python", "edge_swaps", os.path.basename(target)), target)


def version():
    """The project's version, CMake's (edge_swaps --version prints it)."""
    with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
        return re.search(r"project\(\S+ VERSION (\S+)", f.read()).group(1)


setup(
    name="edge_swaps",
    version=version(),
    description="Random simple graphs with a network's degrees (degree-preserving edge swaps) and null-model studies",
    packages=["edge_swaps"],
    package_dir={"": "python"},
    ext_modules=[Extension("edge_swaps._engine", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    python_requires=">=3.9",
    install_requires=["numpy"],
    options={"build": {"build_base": "build-python"}, "egg_info": {"egg_base": "build-python"}},
)
