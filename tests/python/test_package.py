"""The package as users meet it: its version, the examples in its help, and
type stubs that list the arguments the functions take."""
import ast
import doctest
import os
import re

import harnox
import harnox._harnox


def test_the_version_is_the_projects():
    assert re.fullmatch(r"\d+\.\d+\.\d+", harnox.__version__)


def test_the_help_examples_run():
    for module in (harnox, harnox._harnox):
        result = doctest.testmod(module)
        assert result.attempted > 0 and result.failed == 0


def stub_arguments():
    path = os.path.join(os.path.dirname(harnox.__file__), "__init__.pyi")
    tree = ast.parse(open(path).read())
    return {f.name: [a.arg for a in f.args.args] for f in tree.body if isinstance(f, ast.FunctionDef)}


def runtime_arguments(function):
    signature = function.__doc__.splitlines()[0]
    return re.findall(r"(\w+):", signature[signature.index("(") + 1:signature.rindex(")")])


def test_the_stubs_list_every_argument_in_order():
    stubs = stub_arguments()
    assert set(stubs) == {"filter", "filter_planes"}
    for name, arguments in stubs.items():
        assert arguments == runtime_arguments(getattr(harnox, name))
    assert os.path.exists(os.path.join(os.path.dirname(harnox.__file__), "py.typed"))
