"""One version, set in CMakeLists.txt's project(), everywhere it shows: the tool's
--version, the module's __version__, the CMake package config and setup.py's reading."""

import importlib.util
import os
import re
import subprocess
from pathlib import Path

import cartpack
from tool_runner import SOURCE_DIR, tool_path

PROJECT_VERSION = re.search(r"project\(cartpack\s+VERSION\s+([0-9.]+)", (SOURCE_DIR / "CMakeLists.txt").read_text())[1]


def test_every_version_is_the_projects():
    assert cartpack.__version__ == PROJECT_VERSION
    done = subprocess.run([tool_path(), "--version"], capture_output=True, text=True, check=True)
    assert done.stdout == f"cartpack {PROJECT_VERSION}\n"
    config = Path(os.environ["CARTPACK_BUILD_DIR"]) / "cartpackConfigVersion.cmake"
    assert f'set(PACKAGE_VERSION "{PROJECT_VERSION}")' in config.read_text()
    module_spec = importlib.util.spec_from_file_location("cartpack_setup", SOURCE_DIR / "setup.py")
    setup = importlib.util.module_from_spec(module_spec)
    module_spec.loader.exec_module(setup)  # reads the version; setup() itself runs only as a script
    assert setup.project_version() == PROJECT_VERSION
