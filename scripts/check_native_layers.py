#!/usr/bin/env python3
"""Checks that every #include of src/, config/ and framework/ keeps to the native layers.

    framework/include/fw   the framework's public face: includes only itself
    framework/core         toolkit-free parts: fw and its own headers, no GTK, WebKit or libsoup
    framework              the GTK/WebKit backend: its own files, core and fw; never src/ or config/
    config                 the built-in configuration: fw only
    src/base               UTF-8, path text, Guarded, AppError, names, the fatal stop: base only
    src/tree, src/watcher  base and themselves
    src/commands           base, tree, watcher, config and fw
    src/lib                start-up, dispatcher, run events: everything of src/, config and fw
    src/main.cpp           src/lib

Usage: check_native_layers.py [ROOT] (the project's folder; default: this script's parent's).
Prints one line per include that runs against the layers and exits with 1, or exits with 0.
"""
import argparse
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCE_SUFFIXES = {".c", ".cc", ".cpp", ".h", ".hpp"}
TOOLKIT_PREFIXES = ("gtk/", "gdk/", "webkit2/", "webkit/", "libsoup/", "JavaScriptCore/", "jsc/")

# What each layer may include (itself always).
ALLOWED = {
    "fw": set(),
    "fw-core": {"fw"},
    "framework": {"fw-core", "fw"},
    "config": {"fw"},
    "base": set(),
    "tree": {"base"},
    "watcher": {"base"},
    "commands": {"base", "tree", "watcher", "config", "fw"},
    "lib": {"base", "tree", "watcher", "commands", "config", "fw"},
    "main": {"lib"},
}


def layer_of(rel: str):
    """The layer of a project file given by its path relative to the root, or None."""
    parts = rel.split("/")
    if rel.startswith("framework/include/fw/"):
        return "fw"
    if rel.startswith("framework/core/"):
        return "fw-core"
    if parts[0] == "framework":
        return "framework"
    if parts[0] == "config":
        return "config"
    if rel == "src/main.cpp":
        return "main"
    if parts[0] == "src" and len(parts) > 2 and parts[1] in ALLOWED:
        return parts[1]
    return None


def resolve(root: pathlib.Path, source: pathlib.Path, bracket: str, name: str):
    """The project file an include names, relative to the root, or None for a system header."""
    candidates = []
    if bracket == '"':
        candidates += [source.parent / name, root / name]
    if name.startswith("fw/"):
        candidates.append(root / "framework/include" / name)
    if name.startswith("fwcore/"):
        candidates.append(root / "framework/core/include" / name)
    for candidate in candidates:
        if candidate.is_file():
            return candidate.resolve().relative_to(root).as_posix()
    if bracket == '"' or name.startswith(("fw/", "fwcore/")):
        return ""  # names a project file that does not exist
    return None


def check(root: pathlib.Path):
    problems = []
    for top in ("src", "config", "framework"):
        for source in sorted((root / top).rglob("*")):
            if source.suffix not in SOURCE_SUFFIXES or not source.is_file():
                continue
            rel = source.relative_to(root).as_posix()
            layer = layer_of(rel)
            if layer is None:
                problems.append(f"{rel}: lies in no layer (add its folder to {pathlib.Path(__file__).name})")
                continue
            for number, line in enumerate(source.read_text(encoding="utf-8").splitlines(), 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                bracket, name = match.groups()
                where = f"{rel}:{number}: {layer} includes {bracket}{name}{'>' if bracket == '<' else chr(34)}"
                target = resolve(root, source, bracket, name)
                if target is None:
                    if layer == "fw-core" and name.startswith(TOOLKIT_PREFIXES):
                        problems.append(f"{where}: framework/core stays free of GTK, WebKit and libsoup")
                    continue
                if target == "":
                    problems.append(f"{where}: no such project file")
                    continue
                target_layer = layer_of(target)
                if target_layer == layer or target_layer in ALLOWED[layer]:
                    continue
                allowed = ", ".join(sorted(ALLOWED[layer] | {layer}))
                problems.append(f"{where} ({target}, layer {target_layer}): {layer} may include only {allowed}")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter,
                                     allow_abbrev=False)
    parser.add_argument("root", metavar="ROOT", nargs="?", default=pathlib.Path(__file__).resolve().parent.parent,
                        help="the project's folder (default: this script's parent's)")
    root = pathlib.Path(parser.parse_args().root)
    problems = check(root.resolve())
    if problems:
        print(f"{len(problems)} include(s) run against the native layers:")
        for problem in problems:
            print("  " + problem)
        return 1
    print("native layers: every include keeps to its layer")
    return 0


if __name__ == "__main__":
    sys.exit(main())
