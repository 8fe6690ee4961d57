"""The type stubs editors complete from describe the module as it is: the same names,
and the same docstrings as help() shows."""

import ast
import inspect
from pathlib import Path

import cartpack

STUB = Path(__file__).resolve().parents[1] / "cartpack" / "__init__.pyi"


def test_stubs_match_the_module():
    tree = ast.parse(STUB.read_text())
    declared = {}
    for node in tree.body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            declared[node.name] = ast.get_docstring(node)
        elif isinstance(node, ast.AnnAssign):
            declared[node.target.id] = None
    assert set(declared) == set(cartpack.__all__)
    for name, doc in declared.items():
        if doc is not None:
            assert inspect.cleandoc(getattr(cartpack, name).__doc__) == doc, name
