#!/usr/bin/env python3
"""Checks that the folders and #include lines of src/ keep to the layers of
CMakeLists.txt.

The layers are the quennic_layer(<target> <folder>... [LINKS ...]) declarations
of the root CMakeLists.txt, lowest first. Each folder of src/ belongs to
exactly one of them, by the innermost declared folder that holds it:
  - a declared folder exists and is declared once; a folder declared inside
    another one (sample_set/legacy inside sample_set, interpreter/schema
    inside interpreter) is declared in the same layer or an earlier one (the
    build leaves a folder's files to the folders declared inside it before);
  - a folder with a CMakeLists.txt of its own defines its layer's target there;
  - every folder holding core files lies in a declared folder.
A core file (any file of src/ that is not a binding file) may include:
  - the folders of its own layer that are declared at or before its own folder
    (so the folders of one layer cannot include each other in a cycle), and
  - the folders of the layers its layer links, directly or through them.
It never includes a binding file (`*_py.hpp`, `frame/`). Binding files
(`*_py.cpp`, `*_py.hpp`, `frame/`, `module_py.cpp`) include files of src/ only,
by their path below src/: any core folder, the frame and the binding headers
beside the classes; the frame, which every class's binding uses, includes no
class's binding file. Any include of a folder of src/ names a file that exists.

Usage: scripts/check_layers.py [root]   (exit status 1 on a violation)
"""

import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
LAYER_CALL = re.compile(r"^\s*quennic_layer\(([^)]*)\)", re.MULTILINE)
ADD_LIBRARY = re.compile(r"^\s*add_library\(\s*([A-Za-z0-9_]+)", re.MULTILINE)
BINDING_FOLDER = "frame"
SOURCE_SUFFIXES = {".cpp", ".hpp", ".h", ".inc"}


class Layer:
    def __init__(self, target, folders, links):
        self.target = target
        self.folders = folders
        self.links = links


def read_layers(cmake_text):
    """The layers in declaration order; LINKS keeps only declared layers."""
    layers = []
    for call in LAYER_CALL.finditer(re.sub(r"#.*", "", cmake_text)):
        words = call.group(1).split()
        target, folders, links, mode = words[0], [], [], "folders"
        for word in words[1:]:
            if word == "LINKS":
                mode = word
            elif mode == "folders":
                folders.append(word)
            elif mode == "LINKS":
                links.append(word)
        layers.append(Layer(target, folders, links))
    return layers


def inside(folder, outer):
    return folder.startswith(outer + "/")


def check_declarations(src, layers):
    errors, declared, placed = [], set(), {}  # placed: folder -> layer position
    for position, layer in enumerate(layers):
        for link in layer.links:
            if link.startswith("quennic_") and link not in declared:
                errors.append(f"{layer.target} links {link}, which is not declared before it")
        for folder in layer.folders:
            if folder in placed:
                errors.append(f"folder {folder} is in two layers")
                continue
            if not (src / folder).is_dir():
                errors.append(f"folder {folder} of {layer.target} is not a folder of src/")
            placed[folder] = position
        own = src / layer.folders[0] / "CMakeLists.txt"
        if own.is_file() and layer.target not in ADD_LIBRARY.findall(own.read_text()):
            errors.append(f"src/{layer.folders[0]}/CMakeLists.txt does not define {layer.target}")
        declared.add(layer.target)
    for folder, position in placed.items():
        for outer, outer_position in placed.items():
            if inside(folder, outer) and position > outer_position:
                errors.append(
                    f"folder {folder} ({layers[position].target}) lies inside {outer} "
                    f"({layers[outer_position].target}), which is declared before it"
                )
    return errors


def reachable_folders(layers):
    """Per layer target: the folders of the layers it links, transitively."""
    by_target = {layer.target: layer for layer in layers}
    reach = {}
    for layer in layers:  # declaration order: links are resolved already
        folders = set()
        for link in layer.links:
            if link in by_target:
                folders |= set(by_target[link].folders) | reach[link]
        reach[layer.target] = folders
    return reach


def folder_of(parts, home):
    """The declared folder holding a path below src/ (the innermost one, as
    sample_set/legacy inside sample_set), or None."""
    for k in range(len(parts) - 1, 0, -1):
        folder = "/".join(parts[:k])
        if folder in home:
            return folder
    return None


def is_binding(relative):
    parts = relative.parts
    return parts[0] == BINDING_FOLDER or relative.stem.endswith("_py") or len(parts) == 1


def source_files(src):
    for path in sorted(src.rglob("*")):
        if path.suffix in SOURCE_SUFFIXES and path.is_file():
            yield path, path.relative_to(src)


def check_folders(src, home):
    """Every folder holding core files lies in a declared folder."""
    errors, seen = [], set()
    for _, relative in source_files(src):
        folder = relative.parent
        if is_binding(relative) or folder in seen:
            continue
        seen.add(folder)
        if folder_of(relative.parts, home) is None:
            errors.append(f"src/{folder} is in no layer of CMakeLists.txt")
    return errors


def check_binding_includes(src, relative, includes):
    errors = []
    for included in includes:
        where = f"src/{relative}: #include \"{included}\""
        if not (src / included).is_file():
            errors.append(f"{where}: a binding file includes only files of src/, by their path")
        elif (
            relative.parts[0] == BINDING_FOLDER
            and Path(included).parts[0] != BINDING_FOLDER
            and Path(included).stem.endswith("_py")
        ):
            errors.append(f"{where}: the frame includes a class's binding file")
    return errors


def check_includes(src, layers):
    reach = reachable_folders(layers)
    home = {}  # folder -> (layer, position in its layer); the first declaration
    for layer in layers:
        for position, folder in enumerate(layer.folders):
            home.setdefault(folder, (layer, position))
    src_folders = {p.name for p in src.iterdir() if p.is_dir()}
    errors, checked = check_folders(src, home), 0
    for path, relative in source_files(src):
        includes = INCLUDE.findall(path.read_text(errors="replace"))
        if is_binding(relative):
            errors += check_binding_includes(src, relative, includes)
            continue
        folder = folder_of(relative.parts, home)
        if folder is None:
            continue  # reported by check_folders
        checked += 1
        layer, position = home[folder]
        own = set(layer.folders[: position + 1])
        for included in includes:
            parts = Path(included).parts
            if parts[0] not in src_folders:
                continue  # a file beside it, or outside src/
            first = folder_of(parts, home) or parts[0]
            where = f"src/{relative}: #include \"{included}\""
            if not (src / included).is_file():
                errors.append(f"{where}: no such file in src/")
            elif parts[0] == BINDING_FOLDER or Path(included).stem.endswith("_py"):
                errors.append(f"{where}: a core file includes a binding file")
            elif first in own:
                continue
            elif first in layer.folders:
                errors.append(f"{where}: {first} comes after {folder} in {layer.target}")
            elif first not in reach[layer.target]:
                owner = home[first][0].target if first in home else "no layer"
                errors.append(f"{where}: {layer.target} does not link {owner}")
    return errors, checked


def main():
    root = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent)
    layers = read_layers((root / "CMakeLists.txt").read_text())
    if not layers:
        print("check_layers: no quennic_layer declarations in CMakeLists.txt")
        return 1
    src = root / "src"
    errors = check_declarations(src, layers)
    include_errors, checked = check_includes(src, layers)
    errors += include_errors
    for error in errors:
        print(error)
    if errors:
        print(f"check_layers: {len(errors)} violation(s)")
        return 1
    names = " -> ".join(layer.target for layer in layers)
    print(f"check_layers: {checked} core files keep to the layers {names}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
