#!/usr/bin/env python3
"""The boot layer's modules import only those below them, so each can be
tested alone and no two depend on each other."""

import ast
import os
import unittest

import tolvekboot

# From the bottom up, as tolvekboot/__init__.py lists them; a package's
# modules in the order they may import each other. cli's own module, what
# every command line shares, needs nothing of the package.
LAYERS = [
    "paths", "cli", "firmwares", "shell_image", "fat", "esp", "script", "screen", "emulator_watch", "session",
    "boot", "batch", "cases", "machine_identity", "release.dist", "release.reproducible",
    "media.gpt", "media.fat_image", "media.iso", "media.medium", "media.provision", "media.build", "media.boot",
    "net.server", "net.relay", "net.certs", "net.namespace", "net.boot",
    "rehearsal.inputs", "rehearsal.driver_option", "rehearsal.boot", "rehearsal.medium", "rehearsal.report", "capture_log",
    "cli.uefi_run", "cli.uefi_shell", "cli.rehearse", "cli.make_media", "cli.make_dist", "cli.check_reproducible",
    "cli.captures_from_log",
]
PACKAGE = os.path.dirname(os.path.abspath(tolvekboot.__file__))


def modules():
    """Every module of the package, by its name below tolvekboot."""
    found = []
    for folder, _, names in os.walk(PACKAGE):
        for name in names:
            if name.endswith(".py"):
                path = os.path.relpath(os.path.join(folder, name), PACKAGE)[:-3].replace(os.sep, ".")
                found.append(path[:-len(".__init__")] if path.endswith(".__init__") else path)
    return sorted(m for m in found if m != "__init__" and not m.endswith("__init__"))


def imported(module):
    """The package's modules that module imports."""
    path = os.path.join(PACKAGE, *module.split("."))
    path = os.path.join(path, "__init__.py") if os.path.isdir(path) else path + ".py"
    with open(path) as handle:
        tree = ast.parse(handle.read())
    names = set()
    for node in ast.walk(tree):
        if isinstance(node, ast.ImportFrom) and node.module and node.module.startswith("tolvekboot"):
            base = node.module[len("tolvekboot."):] if node.module != "tolvekboot" else ""
            for alias in node.names:
                candidate = (base + "." if base else "") + alias.name
                names.add(candidate if candidate in LAYERS else base)
        elif isinstance(node, ast.Import):
            names.update(a.name[len("tolvekboot."):] for a in node.names if a.name.startswith("tolvekboot."))
    return names - {""}


class LayersTest(unittest.TestCase):
    def test_every_module_has_its_place(self):
        self.assertEqual(sorted(m for m in modules() if m not in ("media", "net", "rehearsal", "release")),
                         sorted(m for m in LAYERS))

    def test_a_module_imports_only_those_below_it(self):
        for module in LAYERS:
            for below in imported(module):
                with self.subTest(module=module, imports=below):
                    self.assertIn(below, LAYERS)
                    self.assertLess(LAYERS.index(below), LAYERS.index(module))


if __name__ == "__main__":
    unittest.main()
