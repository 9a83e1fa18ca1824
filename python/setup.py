# Builds the tarvex Python package: the extension tarvex._core with the
# library's C++ sources (../src) compiled into it, offline, with setuptools
# and the system's pybind11.  The library objects keep their own flags (no
# exceptions, hidden symbols) and go into a static archive whose symbols stay
# private to the extension.
import os
import re
import sys
from concurrent.futures import ThreadPoolExecutor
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


def library_sources():
    return sorted(str(p) for p in ROOT.glob("src/*/*.cpp") if p.name != "dllmain.cpp")


def pybind11_include():
    try:
        import pybind11

        return pybind11.get_include()
    except ImportError:
        return "/usr/include"


LIB_FLAGS = ["-std=c++20", "-O2", "-fno-exceptions", "-fno-rtti", "-fvisibility=hidden",
             "-fvisibility-inlines-hidden", "-Wno-unused-parameter"]


class BuildExt(build_ext):
    def build_extensions(self):
        cc = self.compiler
        # Python's C flags (-Wstrict-prototypes and the like) mean nothing to C++.
        for attr in ("compiler_so", "compiler"):
            args = getattr(cc, attr, None)
            if args:
                setattr(cc, attr, [a for a in args if a != "-Wstrict-prototypes"])
        tmp = Path(self.build_temp)
        tmp.mkdir(parents=True, exist_ok=True)
        include = [str(ROOT / "include"), str(ROOT / "src")]

        def compile_one(src):
            return cc.compile([src], output_dir=str(tmp / "lib"), include_dirs=include,
                              macros=[("TARVEX_BUILDING", None)], extra_postargs=LIB_FLAGS)[0]

        jobs = min(4, os.cpu_count() or 1)
        with ThreadPoolExecutor(jobs) as pool:
            objects = list(pool.map(compile_one, library_sources()))
        cc.create_static_lib(objects, "tarvexlib", output_dir=str(tmp))
        archive = cc.library_filename("tarvexlib", output_dir=str(tmp))
        for ext in self.extensions:
            ext.depends.append(archive)  # relink when the library changed
            ext.library_dirs.append(str(tmp))
            ext.libraries.append("tarvexlib")
        super().build_extensions()


ext = Extension(
    "tarvex._core",
    sources=["tarvex/_core.cpp"],
    include_dirs=[str(ROOT / "include"), pybind11_include()],
    define_macros=[("TARVEX_VERSION", '"%s"' % version())],
    extra_compile_args=["-std=c++20", "-O2", "-fvisibility=hidden"],
    extra_link_args=["-Wl,--exclude-libs,ALL"],
    language="c++",
)

setup(
    name="tarvex",
    version=version(),
    description="Bilevel image codecs (CCITT fax G3/G4, PackBits, PCX) for numpy",
    license="BSD-3-Clause",
    packages=["tarvex"],
    package_data={"tarvex": ["py.typed"]},
    ext_modules=[ext],
    cmdclass={"build_ext": BuildExt},
    python_requires=">=3.9",
    install_requires=["numpy"],
    extras_require={"tiff": ["tifffile"], "batch": ["distributed", "Pillow"]},
)
