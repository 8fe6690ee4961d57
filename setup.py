"""Builds the Python module cartpack with setuptools and pybind11 (pip install .).

The module takes its codecs, the nametable call search and the finishing steps (the
checksum, IPS and BPS patches) straight from the sources of src/codecs/, src/scan/ and
src/finish/, whatever files are there, with the public headers of include/cartpack/;
its version and its address are the ones project(cartpack VERSION ... HOMEPAGE_URL ...)
in CMakeLists.txt sets. The source distribution holds what MANIFEST.in names."""

import re
from pathlib import Path

from pybind11.setup_helpers import Pybind11Extension, build_ext
from setuptools import setup

ROOT = Path(__file__).resolve().parent


def project_call():
    """The text of CMakeLists.txt's project(cartpack ...) call."""
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    found = re.search(r"^project\(\s*cartpack\s[^)]*\)", text, re.MULTILINE)
    if found is None:
        raise RuntimeError("CMakeLists.txt has no project(cartpack ...) call")
    return found[0]


def project_version():
    """The version in CMakeLists.txt's project() call, the one place it is set."""
    found = re.search(r"\sVERSION\s+([0-9]+(?:\.[0-9]+)*)", project_call())
    if found is None:
        raise RuntimeError("CMakeLists.txt's project() call has no VERSION")
    return found[1]


def project_homepage():
    """The project's address, from the HOMEPAGE_URL of the same call."""
    found = re.search(r'\sHOMEPAGE_URL\s+"([^"]+)"', project_call())
    if found is None:
        raise RuntimeError("CMakeLists.txt's project() call has no HOMEPAGE_URL")
    return found[1]


def library_sources():
    """The codec, scan and finishing sources, as paths relative to the tree: pure
    functions, no driver code."""
    sources = [path for folder in ("codecs", "scan", "finish") for path in sorted(ROOT.glob(f"src/{folder}/*.cpp"))]
    return [str(path.relative_to(ROOT)) for path in sources]


if __name__ == "__main__":
    version = project_version()
    homepage = project_homepage()
    # setuptools' work folders stay under build/, beside CMake's; a fresh clone or an
    # unpacked source distribution has no build/ yet.
    work_folder = Path("build", "setuptools")
    (ROOT / work_folder).mkdir(parents=True, exist_ok=True)
    setup(
        version=version,
        url=homepage,
        project_urls={"Homepage": homepage},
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
        options={"build": {"build_base": str(work_folder)}, "egg_info": {"egg_base": str(work_folder)}},
        zip_safe=False,
    )
