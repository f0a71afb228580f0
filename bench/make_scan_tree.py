#!/usr/bin/env python3
"""The scan benchmarks' tree: 100,000 kept files in 10,110 kept folders, plus
folders the scan prunes (node_modules, build output, hidden folders) and
clutter files it skips. With --needle, one more file whose name holds the
only "z" of the tree, so that a one-letter filter can match exactly one file.
"""
import argparse, os

parser = argparse.ArgumentParser(description=__doc__, allow_abbrev=False)
parser.add_argument("root", metavar="ROOT", help="the folder to fill (made; its parts must not exist yet)")
parser.add_argument("--needle", action="store_true", help='add the one file whose name holds a "z"')
args = parser.parse_args()
root = args.root
def touch(path):
    with open(path, "w") as f:
        f.write("x")
for p in range(10):
    top = os.path.join(root, f"project-{p}")
    for q in range(10):
        mid = os.path.join(top, f"Module_{q}")
        for r in range(100):
            leaf = os.path.join(mid, f"part{r:03d}")
            os.makedirs(leaf)
            for f in range(10):
                ext = (".md", ".txt", ".rs", ".py", ".json")[f % 5]
                touch(os.path.join(leaf, f"File {f}-{r}{ext}"))
        touch(os.path.join(mid, ".DS_Store"))
        os.makedirs(os.path.join(mid, "build"))
        for f in range(10):
            touch(os.path.join(mid, "build", f"obj{f}.o"))
    for n in range(50):
        pkg = os.path.join(top, "node_modules", f"pkg{n}", "lib")
        os.makedirs(pkg)
        for f in range(20):
            touch(os.path.join(pkg, f"m{f}.js"))
    for n in range(20):
        objects = os.path.join(top, ".git", "objects", f"{n:02x}")
        os.makedirs(objects)
        for f in range(20):
            touch(os.path.join(objects, f"{f:038x}"))
    os.makedirs(os.path.join(top, "__pycache__"))
    touch(os.path.join(top, "__pycache__", "x.pyc"))
    touch(os.path.join(top, "Thumbs.db"))
    touch(os.path.join(top, ".gitignore"))
if args.needle:
    touch(os.path.join(root, "project-3", "Module_7", "part042", "zeta needle.md"))
