"""Builds the Python module cartpack with setuptools and pybind11 (pip install .).

The module takes its codecs and the nametable call search straight from the sources
of src/codecs/ and src/scan/, whatever files are there, with the public headers of
include/cartpack/; its version is the one project(cartpack VERSION ...) in
CMakeLists.txt sets."""

import re
from pathlib import Path

from pybind11.setup_helpers import Pybind11Extension, build_ext
from setuptools import setup

ROOT = Path(__file__).resolve().parent


def project_version():
    """The version in CMakeLists.txt's project() call, the one place it is set."""
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    found = re.search(r"project\(\s*cartpack\s+VERSION\s+([0-9]+(?:\.[0-9]+)*)", text)
    if found is None:
        raise RuntimeError("CMakeLists.txt has no project(cartpack VERSION ...) line")
    return found[1]


def library_sources():
    """The codec and scan sources, as paths relative to the tree: pure functions, no
    driver code."""
    sources = sorted(ROOT.glob("src/codecs/*.cpp")) + sorted(ROOT.glob("src/scan/*.cpp"))
    return [str(path.relative_to(ROOT)) for path in sources]


if __name__ == "__main__":
    version = project_version()
    setup(
        version=version,
        packages=["cartpack"],
        package_dir={"": "python"},
        package_data={"cartpack": ["__init__.pyi", "py.typed"]},
        ext_modules=[
            Pybind11Extension(
                "cartpack._cartpack",
                ["python/cartpack_module.cpp", *library_sources()],
                include_dirs=["include", "src"],
                define_macros=[("CARTPACK_VERSION", f'"{version}"')],
                cxx_std=20,
            )
        ],
        cmdclass={"build_ext": build_ext},
        # setuptools' work folders stay under build/, beside CMake's.
        options={"build": {"build_base": "build/setuptools"}, "egg_info": {"egg_base": "build/setuptools"}},
        zip_safe=False,
    )
