#!/usr/bin/env python3
"""The layering check on small trees: which includes it reports, and what it says."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_layering.py")

README = """# Project

## Source layout

| Folder | Holds |
|---|---|
| `base/` | bottom |
| `base/deep/`, `side/` | two peers |
| `top/` | top |

## Next section

| `top/` | not part of the order |
"""


class LayeringCheckTest(unittest.TestCase):
    def run_check(self, files, readme=README):
        with tempfile.TemporaryDirectory() as root:
            if readme is not None:
                with open(os.path.join(root, "README.md"), "w", encoding="utf-8") as f:
                    f.write(readme)
            for path, text in files.items():
                os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
                with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                    f.write(text)
            done = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
            return done.returncode, done.stderr

    def test_includes_against_the_order(self):
        cases = [
            # (name, files, expected status, expected report lines)
            ("downwards and within a folder", {
                "top/a.cpp": '#include "base/x.h"\n#include "side/y.h"\n#include "top/b.h"\n#include "b.h"\n',
                "side/y.h": '#include "base/x.h"\n',
                "base/deep/z.h": '#include "base/x.h"\n#include <vector>\n',
            }, 0, []),
            ("upwards", {
                "base/x.cpp": '// one\n#include "top/b.h"\n',
            }, 1, ['base/x.cpp:2: base/ includes "top/b.h" of top/, which is in a higher row']),
            ("a peer in the same row", {
                "side/y.cpp": '  #  include "base/deep/z.h"\n',
            }, 1, ['side/y.cpp:1: side/ includes "base/deep/z.h" of base/deep/, which is in its own row']),
            ("the longest folder decides", {
                "base/deep/z_test.cpp": '#include "side/y.h"\n',
                "base/q.cpp": '#include "base/deep/z.h"\n',
            }, 1, ['base/q.cpp:1: base/ includes "base/deep/z.h" of base/deep/, which is in a higher row',
                   'base/deep/z_test.cpp:1: base/deep/ includes "side/y.h" of side/, which is in its own row']),
            ("files and headers outside the table", {
                "other/o.cpp": '#include "top/b.h"\n',
                "top/c.cpp": '#include "gtest/gtest.h"\n',
                "build/gen.cpp": '#include "top/b.h"\n',
            }, 0, []),
        ]
        for name, files, status, reports in cases:
            with self.subTest(name):
                code, err = self.run_check(files)
                self.assertEqual(code, status, err)
                lines = err.splitlines()
                self.assertEqual(len(lines), len(reports), err)
                for line, report in zip(lines, reports):
                    self.assertTrue(line.startswith(report), line)

    def test_refuses_a_readme_without_the_table(self):
        for name, readme in [("no README", None), ("no table", "# Project\n\n## Source layout\n\ntext\n")]:
            with self.subTest(name):
                code, err = self.run_check({"a/b.cpp": "\n"}, readme)
                self.assertEqual(code, 2)
                self.assertIn("Source layout", err)


if __name__ == "__main__":
    unittest.main()
