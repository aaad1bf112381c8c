"""scripts/check_layers.py on a small source tree: each case breaks one rule
of the layering and expects the one violation it makes."""

import importlib.util
from pathlib import Path

import pytest

SCRIPT = Path(__file__).resolve().parents[2] / "scripts" / "check_layers.py"
_spec = importlib.util.spec_from_file_location("check_layers", SCRIPT)
check_layers = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(check_layers)

LAYERS = [
    "quennic_layer(quennic_util util)",
    "quennic_layer(quennic_model model LINKS quennic_util)",
    "quennic_layer(quennic_app app/base app app/top LINKS quennic_model)",
    "quennic_layer(quennic_inner outer/inner LINKS quennic_util)",
    "quennic_layer(quennic_outer outer LINKS quennic_inner)",
]
FILES = {
    "util/text.hpp": "",
    "model/tree.hpp": '#include "util/text.hpp"\n',
    "model/tree_py.hpp": '#include "frame/frame.hpp"\n',
    "model/tree_py.cpp": '#include "model/tree_py.hpp"\n#include "app/top/gen.hpp"\n',
    "app/base/data.hpp": '#include "model/tree.hpp"\n',
    "app/run.hpp": '#include "app/base/data.hpp"\n',
    "app/top/gen.hpp": '#include "app/run.hpp"\n#include "app/base/data.hpp"\n',
    "outer/inner/part.hpp": '#include "util/text.hpp"\n',
    "outer/whole.hpp": '#include "outer/inner/part.hpp"\n',
    "frame/frame.hpp": '#include "util/text.hpp"\n',
    "module_py.cpp": '#include "frame/frame.hpp"\n#include "model/tree_py.hpp"\n',
}


def violations(root, layers, files):
    (root / "CMakeLists.txt").write_text("\n".join(layers) + "\n")
    for name, text in files.items():
        path = root / "src" / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    parsed = check_layers.read_layers((root / "CMakeLists.txt").read_text())
    errors = check_layers.check_declarations(root / "src", parsed)
    return errors + check_layers.check_includes(root / "src", parsed)[0]


def test_a_tree_that_keeps_to_its_layers_passes(tmp_path):
    assert violations(tmp_path, LAYERS, FILES) == []


@pytest.mark.parametrize(
    "layers, files, expected",
    [
        # Folders: each belongs to exactly one layer.
        (LAYERS, {"stray/x.cpp": ""}, "src/stray is in no layer of CMakeLists.txt"),
        (
            LAYERS + ["quennic_layer(quennic_gone gone LINKS quennic_util)"],
            {},
            "folder gone of quennic_gone is not a folder of src/",
        ),
        (
            LAYERS + ["quennic_layer(quennic_again app/top LINKS quennic_util)"],
            {},
            "folder app/top is in two layers",
        ),
        (
            LAYERS[:3]
            + [
                "quennic_layer(quennic_outer outer LINKS quennic_util)",
                "quennic_layer(quennic_inner outer/inner LINKS quennic_util)",
            ],
            {"outer/whole.hpp": ""},
            "folder outer/inner (quennic_inner) lies inside outer (quennic_outer), "
            "which is declared before it",
        ),
        (
            LAYERS,
            {"util/CMakeLists.txt": "add_library(quennic_other STATIC text.cpp)\n"},
            "src/util/CMakeLists.txt does not define quennic_util",
        ),
        # Core files.
        (
            LAYERS,
            {"model/tree.hpp": '#include "frame/frame.hpp"\n'},
            "a core file includes a binding file",
        ),
        (
            LAYERS,
            {"model/tree.hpp": '#include "model/tree_py.hpp"\n'},
            "a core file includes a binding file",
        ),
        (
            LAYERS,
            {"app/base/data.hpp": '#include "app/run.hpp"\n'},
            "app comes after app/base in quennic_app",
        ),
        (
            LAYERS,
            {"model/tree.hpp": '#include "app/base/data.hpp"\n'},
            "quennic_model does not link quennic_app",
        ),
        (
            LAYERS,
            {"outer/inner/part.hpp": '#include "outer/whole.hpp"\n'},
            "quennic_inner does not link quennic_outer",
        ),
        (LAYERS, {"model/tree.hpp": '#include "util/gone.hpp"\n'}, "no such file in src/"),
        # Binding files.
        (
            LAYERS,
            {"model/tree_py.cpp": '#include "tree.pb.h"\n'},
            "a binding file includes only files of src/, by their path",
        ),
        (
            LAYERS,
            {"model/tree_py.cpp": '#include "schema/model.hpp"\n'},
            "a binding file includes only files of src/, by their path",
        ),
        (
            LAYERS,
            {"frame/frame.hpp": '#include "model/tree_py.hpp"\n'},
            "the frame includes a class's binding file",
        ),
    ],
)
def test_a_broken_rule_is_reported(tmp_path, layers, files, expected):
    errors = violations(tmp_path, layers, {**FILES, **files})
    assert len(errors) == 1 and expected in errors[0], errors
