"""The type stubs editors complete from describe the module as it is: the same names,
the same docstrings as help() shows, and the same parameters as inspect.signature
reads from the functions."""

import ast
import inspect
from pathlib import Path

import cartpack

STUB = Path(__file__).resolve().parents[1] / "cartpack" / "__init__.pyi"


def declarations():
    """{name: node} of every public name the stubs declare."""
    declared = {}
    for node in ast.parse(STUB.read_text()).body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            declared[node.name] = node
        elif isinstance(node, ast.AnnAssign):
            declared[node.target.id] = node
    return {name: node for name, node in declared.items() if not name.startswith("_") or name == "__version__"}


def test_stubs_match_the_module():
    declared = declarations()
    assert set(declared) == set(cartpack.__all__)
    for name, node in declared.items():
        doc = ast.get_docstring(node) if not isinstance(node, ast.AnnAssign) else None
        if doc is not None:
            assert inspect.cleandoc(getattr(cartpack, name).__doc__) == doc, name


def test_every_function_shows_its_parameters_as_the_stubs_name_them():
    functions = {name: node for name, node in declarations().items() if isinstance(node, ast.FunctionDef)}
    assert functions
    for name, node in functions.items():
        arguments = node.args
        defaults = [None] * (len(arguments.args) - len(arguments.defaults)) + arguments.defaults
        none = inspect.Parameter.empty
        stubbed = [(a.arg, none if d is None else ast.literal_eval(d)) for a, d in zip(arguments.args, defaults)]
        parameters = inspect.signature(getattr(cartpack, name)).parameters.values()
        assert [(p.name, p.default) for p in parameters] == stubbed, name
        # Every parameter may be named in a call, as the signature says.
        assert all(p.kind is inspect.Parameter.POSITIONAL_OR_KEYWORD for p in parameters), name
