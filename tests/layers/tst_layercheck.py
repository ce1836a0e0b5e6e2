#!/usr/bin/env python3
"""The layer check against small trees of its own: each case holds one include against the order,
which the check must name and fail on, and passes once that include is gone from the same tree."""
import contextlib
import io
import os
import tempfile
import types
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-layers")


def load_check():
    # The script has no .py ending, so it is run into a module of its own rather than imported.
    module = types.ModuleType("check_layers")
    module.__file__ = SCRIPT
    with open(SCRIPT, encoding="utf-8") as source:
        exec(compile(source.read(), SCRIPT, "exec"), module.__dict__)
    return module


CHECK = load_check()


def client_area_above_framework():
    """A client folder of a layer above client/framework's; None while LAYERS holds the client in
    one layer."""
    rank = CHECK.layer_table()
    framework = rank["client/framework"][0]
    above = sorted(folder for folder, (index, *_) in rank.items()
                   if folder.startswith("client/") and index > framework)
    return above[0] if above else None


def header(path):
    return {path: "#pragma once\n"}


def row(name, including, include, target):
    """A case: including (a product file) holds #include "include", which reaches target."""
    return name, including, include, header(target)


# Includes against the order.
WRONG = [
    row("a domain band includes the one above", "server/serialization/entitytree.cpp", "tags/tagstore.h",
        "server/tags/tagstore.h"),
    row("a domain includes another of its band", "server/tags/tagstore.cpp", "files/filestore.h",
        "server/files/filestore.h"),
    row("the client includes the server core", "client/tasks/taskbackend.cpp", "core/server.h",
        "server/core/server.h"),
    row("the client includes the first server layer above the domains", "client/session/sessionstart.cpp",
        "properties/totals.h", "server/properties/totals.h"),
]

# Includes the order allows, next to the wrong ones.
RIGHT = [
    row("a domain includes a lower band", "server/projects/projectlist.cpp", "tasks/tasklist.h",
        "server/tasks/tasklist.h"),
    row("the client includes a client module of the top domain band", "client/invoicing/invoicebackend.cpp",
        "business/invoiceclient.h", "server/business/invoiceclient.h"),
    row("the client includes the connection layer", "client/session/sessionstart.cpp",
        "connection/clientmodule.h", "server/connection/clientmodule.h"),
    row("the program includes the server core", "app/startup.cpp", "core/server.h", "server/core/server.h"),
]


class LayerCheckTest(unittest.TestCase):
    def setUp(self):
        self.saved_allowed = CHECK.ALLOWED
        # The case's include is never among the real tree's allowances.
        CHECK.ALLOWED = []

    def tearDown(self):
        CHECK.ALLOWED = self.saved_allowed

    def run_check(self, files, *options):
        """The check's exit status and output over a tree of files (path: text)."""
        with tempfile.TemporaryDirectory() as root:
            for path, text in files.items():
                os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(root, path), "w", encoding="utf-8") as file:
                    file.write(text)
            output = io.StringIO()
            with contextlib.redirect_stdout(output):
                status = CHECK.main([*options, root])
        return status, output.getvalue()

    def check_case(self, including, include, files):
        # Line 3, behind lines the check must not take for the include.
        text = f'#include "{os.path.basename(including)[:-4]}.h"\n// #include "{include}"\n#include "{include}"\n'
        own_header = header(including[:-4] + ".h")
        status, output = self.run_check({**files, **own_header, including: text})
        self.assertEqual(status, 1, output)
        self.assertIn(f'{including}:3: includes "{include}"', output)
        self.assertEqual(output.count(": includes "), 1, output)

        status, output = self.run_check({**files, **own_header, including: text.replace(f'#include "{include}"\n', "")})
        self.assertEqual(status, 0, output)
        self.assertIn("0 includes run upward", output)

    def test_wrong_includes_fail(self):
        for name, including, include, files in WRONG:
            with self.subTest(name):
                self.check_case(including, include, files)

    def test_right_includes_pass(self):
        for name, including, include, files in RIGHT:
            with self.subTest(name):
                status, output = self.run_check({**files, including: f'#include "{include}"\n'})
                self.assertEqual(status, 0, output)

    def test_framework_includes_a_client_area(self):
        area = client_area_above_framework()
        if area is None:
            self.skipTest("LAYERS holds the client in one layer")
        self.check_case("client/framework/shareddata.cpp", f"{area[len('client/'):]}/areadata.h",
                        header(f"{area}/areadata.h"))

    def test_an_allowed_include_passes_and_shows_with_its_reason(self):
        CHECK.ALLOWED = [("server/links/linkstore.cpp", "projects/projectlist.h", "the list moves next")]
        files = {"server/links/linkstore.cpp": '#include "projects/projectlist.h"\n',
                 **header("server/projects/projectlist.h")}
        status, output = self.run_check(files)
        self.assertEqual(status, 0, output)
        self.assertIn("0 includes run upward", output)
        self.assertIn("1 allowed", output)
        status, output = self.run_check(files, "--graph")
        self.assertEqual(status, 0, output)
        self.assertIn('allowed: server/links/linkstore.cpp:1: includes "projects/projectlist.h"', output)
        self.assertIn("the list moves next", output)

    def test_a_stale_allowance_fails(self):
        cases = [
            ("the line is gone", {"server/links/linkstore.cpp": "\n"}),
            ("the line no longer runs upward", {"server/projects/projectstore.cpp": '#include "projects/projectlist.h"\n'}),
        ]
        for name, files in cases:
            with self.subTest(name):
                CHECK.ALLOWED = [(next(iter(files)), "projects/projectlist.h", "the list moves next")]
                status, output = self.run_check({**files, **header("server/projects/projectlist.h")})
                self.assertEqual(status, 1, output)
                self.assertIn(f'{next(iter(files))}: no longer includes "projects/projectlist.h"', output)


if __name__ == "__main__":
    unittest.main(verbosity=2)
