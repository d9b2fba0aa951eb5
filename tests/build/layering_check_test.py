#!/usr/bin/env python3
"""The layering check fed small trees: each holds the layer list of docs/architecture.md and
one source file with one include; the check must fail on every include that points up,
sideways or from headless code into a window folder, and on a folder the list leaves out, and
pass on one that points down; and on files of one folder that include each other, two of
them or more round a loop. Usage: layering_check_test.py <source root>"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else ".")
CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "layering_check.py")

# (the file, what it includes, whether the check fails)
CASES = [
    # up the layers
    ("tenderloom/checks/check_fee.cpp", "tenderloom/reports/print_report.h", True),
    ("tenderloom/base/files.cpp", "tenderloom/checks/check_engine.h", True),
    ("tenderloom/projectfiles/records.cpp", "tenderloom/exchange/qn_entity.h", True),
    ("tenderloom/import/lh_importer.cpp", "tenderloom/interchange/data_publish.h", True),
    ("tenderloom/shell/utils.cpp", "tenderloom/reports/print_report.h", True),
    ("xchgio/xml_output.cpp", "tenderloom/projectfiles/records.h", True),
    ("costhub/costhub_plugin.cpp", "tenderloom/import/level_import.h", True),
    # sideways: one row
    ("tenderloom/shell/utils.cpp", "tenderloom/checks/check_engine.h", True),
    ("tenderloom/burn/burn_rules.cpp", "tenderloom/reports/print_report.h", True),
    # headless code into a window folder, even its own area's
    ("tenderloom/reports/print_all.cpp", "tenderloom/reports/ui/pdf_reader_form.h", True),
    # a folder without a row, as source and as target
    ("tenderloom/newarea/thing.cpp", "tenderloom/base/files.h", True),
    ("tenderloom/reports/print_all.cpp", "tenderloom/newarea/thing.h", True),
    # down the layers, and within a folder
    ("tenderloom/reports/print_all.cpp", "tenderloom/project/project_session.h", False),
    ("tenderloom/import/lh_importer.cpp", "costhub/costhub_intf.h", False),
    ("tenderloom/ui/main_window/main_window.cpp", "tenderloom/reports/ui/pdf_reader_form.h", False),
    ("roles/main.cpp", "tenderloom/ui/widgets/tree_list_model.h", False),
    ("tenderloom/checks/check_fee.cpp", "tenderloom/checks/check_engine.h", False),
]


class LayeringCheck(unittest.TestCase):
    def run_on(self, source, include):
        return self.run_on_files({source: include})

    def test_each_case(self):
        for source, include, fails in CASES:
            with self.subTest(source=source, include=include):
                code, out = self.run_on(source, include)
                if fails:
                    self.assertEqual(code, 1, out)
                    self.assertIn(source + (":2: " if "newarea/thing.cpp" not in source else ""), out)
                else:
                    self.assertEqual(code, 0, out)
                    self.assertEqual(out, "")

    def test_files_of_a_folder_that_include_each_other(self):
        # (each file of the small tree and what it includes, what the check says; None: passes)
        sets = [
            ({"tenderloom/project/fee_cache.cpp": "tenderloom/project/cell_validation.h",
              "tenderloom/project/cell_validation.cpp": "tenderloom/project/fee_cache.h"},
             "include each other: "),
            ({"tenderloom/checks/cgs_lists.h": "tenderloom/checks/cgs.h",
              "tenderloom/checks/cgs.cpp": "tenderloom/checks/cgs_lists.h"},
             "include each other: "),
            # three round a loop, none of them both ways
            ({"tenderloom/project/typed_totals.cpp": "tenderloom/project/headline_price.h",
              "tenderloom/project/headline_price.cpp": "tenderloom/project/cell_validation.h",
              "tenderloom/project/cell_validation.cpp": "tenderloom/project/typed_totals.h"},
             "tenderloom/project/cell_validation, tenderloom/project/headline_price, "
             "tenderloom/project/typed_totals include each other round a loop"),
            # one way only, a chain of three, and a file with its own header
            ({"tenderloom/project/fee_cache.cpp": "tenderloom/project/fee_columns.h",
              "tenderloom/project/cell_validation.cpp": "tenderloom/project/fee_columns.h"},
             None),
            ({"tenderloom/project/typed_totals.cpp": "tenderloom/project/headline_price.h",
              "tenderloom/project/headline_price.cpp": "tenderloom/project/cell_validation.h",
              "tenderloom/project/cell_validation.cpp": "tenderloom/project/fee_columns.h"},
             None),
            ({"tenderloom/project/fee_cache.cpp": "tenderloom/project/fee_cache.h",
              "tenderloom/project/fee_cache.h": "tenderloom/project/project_session.h"},
             None),
            # a module's own part
            ({"tenderloom/import/merge_rules_internal.h": "tenderloom/import/merge_rules.h",
              "tenderloom/import/merge_rules.cpp": "tenderloom/import/merge_rules_internal.h"},
             None),
        ]
        for files, said in sets:
            with self.subTest(files=sorted(files)):
                code, out = self.run_on_files(files)
                if said:
                    self.assertEqual(code, 1, out)
                    self.assertIn(said, out)
                else:
                    self.assertEqual(code, 0, out)

    def run_on_files(self, files):
        with tempfile.TemporaryDirectory() as tree:
            os.makedirs(os.path.join(tree, "docs"))
            shutil.copy(os.path.join(ROOT, "docs", "architecture.md"), os.path.join(tree, "docs"))
            for top in ("tenderloom", "pdfkiln", "platform", "xchgio", "costhub", "roles"):
                os.makedirs(os.path.join(tree, top), exist_ok=True)
            for source, include in files.items():
                path = os.path.join(tree, source)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w", encoding="utf-8") as f:
                    f.write("// a file of the small tree\n#include \"%s\"\n" % include)
            done = subprocess.run([sys.executable, CHECK, tree], capture_output=True, text=True)
            return done.returncode, done.stdout

    def test_the_real_tree_passes(self):
        done = subprocess.run([sys.executable, CHECK, ROOT], capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stdout)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
