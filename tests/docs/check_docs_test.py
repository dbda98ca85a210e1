#!/usr/bin/env python3
"""The document check against a small tree made for each case."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_docs  # noqa: E402

# A tree with one benchmark, one frame-checking script (it sources the
# end-to-end library), the library's own test, and a script that captures
# nothing.
TREE = {
    "tools/shaderc/Embed.cpp": "",
    "tools/frame_benchmark.sh": "",
    "tests/models/CMakeLists.txt": "add_executable(models_benchmark Bench.cpp)\n",
    "tests/e2e/lib.sh": "export CORVADEL_CAPTURE_DIR=$work\n",
    "tests/e2e/lib_test.sh": "source lib.sh\n",
    "tests/effects/fxaa_frames.sh": 'source "$here/../e2e/lib.sh"\n',
    "tests/run_shuffled.sh": "exec \"$@\"\n",
}

GOOD_README = """# Tree

- `tools/` `shaderc/` (the post-pass), `frame_benchmark.sh`
- `tests/<subsystem>/` suites; `tests/e2e/lib.sh` and `fxaa_frames.sh`

Run `models_benchmark` from `build/tests/models/`; shaders go to
`CompiledShaders/<Name>.h`, and `ls -l ./tools/shaderc/`.
"""


class DocCheckTest(unittest.TestCase):
    def check(self, readme, docs=None, tree=None):
        with tempfile.TemporaryDirectory() as root:
            for path, text in {**TREE, **(tree or {})}.items():
                os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(root, path), "w") as f:
                    f.write(text)
            with open(os.path.join(root, "README.md"), "w") as f:
                f.write(readme)
            if docs is not None:
                os.makedirs(os.path.join(root, "docs"))
                with open(os.path.join(root, "docs", "testing.md"), "w") as f:
                    f.write(docs)
            return check_docs.check(root)

    def test_a_true_readme_passes(self):
        self.assertEqual(self.check(GOOD_README), [])

    def test_paths_that_name_nothing(self):
        cases = [
            # A typo in a path from the root, with the line it is on.
            ("- `tols/shaderc/`\n", "README.md:2: `tols/shaderc/` names no path"),
            # A short path under a folder of another paragraph is not found.
            ("`tools/` builds.\n\nAnd `shaderc/` too.\n", "README.md:4: `shaderc/` names no path"),
            # A placeholder is checked up to its component.
            ("`shader/<subsystem>/`\n", "`shader/<subsystem>/` names no path"),
            # A path inside a command.
            ("`cd build && tools/frame_bench.sh`\n", "`tools/frame_bench.sh` names no path"),
            # A span that runs over a line break.
            ("`cd build &&\ntools/frame_bench.sh`\n", "`tools/frame_bench.sh` names no path"),
        ]
        for added, expected in cases:
            with self.subTest(added=added):
                problems = self.check(GOOD_README.replace("# Tree\n", "# Tree\n" + added, 1))
                self.assertEqual(len(problems), 1, problems)
                self.assertIn(expected, problems[0])

    def test_every_benchmark_and_frame_script_is_named(self):
        cases = [
            ("`models_benchmark`", "the benchmark models_benchmark"),
            ("`frame_benchmark.sh`", "the benchmark frame_benchmark.sh"),
            ("`fxaa_frames.sh`", "tests/effects/fxaa_frames.sh"),
            # The library captures too, so it must be named.
            ("`tests/e2e/lib.sh`", "tests/e2e/lib.sh"),
        ]
        for name, expected in cases:
            with self.subTest(name=name):
                problems = self.check(GOOD_README.replace(name, "`tools/`"))
                self.assertEqual(len(problems), 1, problems)
                self.assertIn(expected, problems[0])

    def test_a_name_in_docs_counts_and_a_longer_name_does_not(self):
        readme = GOOD_README.replace("`models_benchmark`", "`models_benchmark_old`")
        self.assertEqual(len(self.check(readme)), 1)
        self.assertEqual(self.check(readme, docs="Run `models_benchmark`.\n"), [])

    def test_docs_paths_are_checked_too(self):
        problems = self.check(GOOD_README, docs="See `tests/e2e/lib2.sh`.\n")
        self.assertEqual(problems, ["docs/testing.md:1: `tests/e2e/lib2.sh` names no path in the repository"])

    def test_a_new_frame_script_must_be_named(self):
        tree = {"tests/e2e/run_headless.sh": 'bash "$here/run_timeline.sh" "$@"\n'}
        problems = self.check(GOOD_README, tree=tree)
        self.assertEqual(problems, ["the frame-checking script tests/e2e/run_headless.sh is named in neither "
                                    "README.md nor docs/"])


if __name__ == "__main__":
    unittest.main()
