# Builds the tarvex Python package. Its native modules, tarvex._core and
# tarvex._files, are built by the project's one build description
# (CMakeLists.txt with TARVEX_PYTHON on): the library, the file layer and
# the tool's commands compiled in, with the flags CMake gives them. This file
# only runs CMake and copies the two modules into the package; it works
# offline, with the system's cmake, ninja and pybind11.
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent
if not (ROOT / "include" / "tarvex.h").is_file():
    sys.exit("tarvex: build the package from the source tree (python/ next to include/ and src/)")


def version():
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(tarvex VERSION ([0-9.]+)", text).group(1)


# extension name -> CMake target
TARGETS = {"tarvex._core": "tarvex_py_core", "tarvex._files": "tarvex_py_files"}


class CMakeBuild(build_ext):
    def build_extensions(self):
        build = Path(self.build_temp).resolve() / "cmake"
        build.mkdir(parents=True, exist_ok=True)
        generator = ["-G", "Ninja"] if shutil.which("ninja") else []
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), *generator,
                        "-DCMAKE_BUILD_TYPE=Release", "-DTARVEX_PYTHON=ON", "-DTARVEX_TESTS=OFF",
                        f"-DPython3_EXECUTABLE={sys.executable}"],
                       check=True, stdout=subprocess.DEVNULL)
        # CMake's own variable limits the build's jobs on a shared machine.
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(min(8, os.cpu_count() or 1))
        subprocess.run(["cmake", "--build", str(build), "-j", jobs, "--target",
                        *TARGETS.values()], check=True, stdout=subprocess.DEVNULL)
        for ext in self.extensions:
            built = next((build / "python").glob(ext.name.split(".")[-1] + ".*.so"))
            dest = Path(self.get_ext_fullpath(ext.name))
            dest.parent.mkdir(parents=True, exist_ok=True)
            shutil.copyfile(built, dest)


setup(
    name="tarvex",
    version=version(),
    description="Bilevel image codecs and files (CCITT fax G3/G4, TIFF, PCX, PNG, PBM) for numpy",
    license="BSD-3-Clause",
    packages=["tarvex"],
    package_data={"tarvex": ["py.typed"]},
    ext_modules=[Extension(name, sources=[]) for name in TARGETS],
    cmdclass={"build_ext": CMakeBuild},
    python_requires=">=3.9",
    install_requires=["numpy"],
    extras_require={"tiff": ["tifffile"], "batch": ["distributed"]},
)
