#!/usr/bin/env python3
"""The document check against a small tree made for each case."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_docs  # noqa: E402

# A tree with one benchmark, the end-to-end library, a script that sources
# it, the library's own test, a script that captures nothing, and a layer.
TREE = {
    "platform/d3d12/Device.cpp": "",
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
- `tests/<subsystem>/` suites; `tests/e2e/lib.sh` with `lib_test.sh`, `fxaa_frames.sh`
  and `tests/run_shuffled.sh`
- `tests/models/CMakeLists.txt` and `tests/effects/`; `platform/` `d3d12/`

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

    def test_every_benchmark_and_script_is_named(self):
        cases = [
            ("`models_benchmark`", "the benchmark models_benchmark"),
            ("`fxaa_frames.sh`", "tests/effects/fxaa_frames.sh"),
            ("`tests/e2e/lib.sh`", "tests/e2e/lib.sh"),
            # The scripts' own tests, and scripts that run no program.
            ("`lib_test.sh`", "tests/e2e/lib_test.sh"),
            ("`tests/run_shuffled.sh`", "tests/run_shuffled.sh"),
        ]
        for name, expected in cases:
            with self.subTest(name=name):
                # A script's folder may go unnamed with it: only the names count here.
                problems = [p for p in self.check(GOOD_README.replace(name, "`tools/`")) if "folder" not in p]
                self.assertEqual(len(problems), 1, problems)
                self.assertIn(expected, problems[0])

    def test_a_name_in_docs_counts_and_a_longer_name_does_not(self):
        readme = GOOD_README.replace("`models_benchmark`", "`models_benchmark_old`")
        self.assertEqual(len(self.check(readme)), 1)
        self.assertEqual(self.check(readme, docs="Run `models_benchmark`.\n"), [])

    def test_docs_paths_are_checked_too(self):
        problems = self.check(GOOD_README, docs="See `tests/e2e/lib2.sh`.\n")
        self.assertEqual(problems, ["docs/testing.md:1: `tests/e2e/lib2.sh` names no path in the repository"])

    def test_a_new_script_must_be_named(self):
        cases = [
            ("a shell script", "tests/e2e/run_headless.sh", 'bash "$here/run_timeline.sh" "$@"\n'),
            ("a Python script", "tests/support/gen.py", "print(1)\n"),
            ("a script without a suffix", "tools/soak", "#!/usr/bin/env bash\ntrue\n"),
            # A folder whose name starts like a build tree's is walked below the root.
            ("a script in tests/build_values/", "tests/build_values/check.py", "print(1)\n"),
        ]
        for what, path, text in cases:
            with self.subTest(what):
                problems = [p for p in self.check(GOOD_README, tree={path: text}) if "folder" not in p]
                self.assertEqual(problems, [f"the script {path} is named in neither README.md nor docs/"])

    def test_every_folder_of_tests_and_platform_is_named(self):
        cases = [
            # A new folder, named nowhere, with the path that names it.
            ("a new suite", {"tests/profiler/CMakeLists.txt": ""}, "`tests/profiler/`"),
            ("a new layer", {"platform/audio/Music.cpp": ""}, "`platform/audio/Music.cpp`"),
            # A folder whose name begins with another's is not named by it.
            ("a folder beside a named one", {"tests/e2e_settings/run.py": ""}, "`tests/e2e_settings/`"),
        ]
        for what, tree, naming in cases:
            with self.subTest(what):
                folder = os.path.dirname(next(iter(tree)))
                problems = [p for p in self.check(GOOD_README, tree=tree) if "folder" in p]
                self.assertEqual(problems, [f"the folder {folder}/ is named in neither README.md nor docs/"])
                self.assertEqual([p for p in self.check(GOOD_README + naming + "\n", tree=tree) if "folder" in p],
                                 [])
        # A folder deeper down is named too, by a path into it or written short.
        deeper = {"tests/models/data/mesh.obj": ""}
        self.assertEqual(self.check(GOOD_README, tree=deeper),
                         ["the folder tests/models/data/ is named in neither README.md nor docs/"])
        for naming in ("`tests/models/data/mesh.obj`", "`tests/models/` `data/`"):
            self.assertEqual(self.check(GOOD_README + naming + "\n", tree=deeper), [])
        # Named short under its layer.
        self.assertEqual(self.check(GOOD_README.replace("`platform/` `d3d12/`", "`platform/d3d12/Device.cpp`")), [])
        problems = self.check(GOOD_README.replace("`platform/` `d3d12/`", "`platform/`"))
        self.assertEqual(problems, ["the folder platform/d3d12/ is named in neither README.md nor docs/"])

    def test_build_trees_and_other_files_are_not_scripts(self):
        tree = {"build/tests/e2e/copy.sh": "true\n", "tests/e2e/FrameCheck.cpp": "int main() {}\n",
                "tests/e2e/notes.txt": "source lib.sh\n"}
        self.assertEqual(self.check(GOOD_README, tree=tree), [])

    def test_every_environment_variable_the_tree_reads_is_named(self):
        read_in_c = {"platform/Knob.cpp": 'const char* v = std::getenv("CORVADEL_KNOB");\n'}
        cases = [
            # Read and named: nothing to report.
            ("read in C++ and named", read_in_c, "`CORVADEL_KNOB=1`", None),
            ("read in C++, named only in docs/", read_in_c, None, None),
            ("read in C++ and not named", read_in_c, "", "CORVADEL_KNOB, read in platform/Knob.cpp"),
            ("read in C", {"tools/layer/layer.c": 'path = getenv("CORVADEL_KNOB");\n'}, "",
             "CORVADEL_KNOB, read in tools/layer/layer.c"),
            # A table of names that the file hands to getenv.
            ("a name of a table read by getenv",
             {"platform/Table.cpp": '{"x", "CORVADEL_KNOB"}\nstd::getenv(entry.variable);\n'}, "",
             "CORVADEL_KNOB, read in platform/Table.cpp"),
            ("read by a shell script", {"tools/soak.sh": 'keep=${CORVADEL_KNOB:-}\n'}, "",
             "CORVADEL_KNOB, read in tools/soak.sh"),
            ("read by a script without a suffix", {".ci/run": '#!/usr/bin/env bash\necho "$CORVADEL_KNOB"\n'}, "",
             "CORVADEL_KNOB, read in .ci/run"),
            ("read by Python", {"tools/gen.py": 'os.environ.get("CORVADEL_KNOB")\n'}, "",
             "CORVADEL_KNOB, read in tools/gen.py"),
            ("read by CMake", {"cmake/Rules.cmake": 'set(x $ENV{CORVADEL_KNOB})\n'}, "",
             "CORVADEL_KNOB, read in cmake/Rules.cmake"),
            # The test scripts' knobs are a maintainer's too.
            ("read by a test script", {"tests/e2e/run.sh": 'seed=${CORVADEL_KNOB:-1}\n'}, "",
             "CORVADEL_KNOB, read in tests/e2e/run.sh"),
            ("read by a test", {"tests/e2e/Child.cpp": 'std::getenv("CORVADEL_KNOB");\n'}, "",
             "CORVADEL_KNOB, read in tests/e2e/Child.cpp"),
            ("an E2E_ variable of a test script", {"tests/e2e/lib.sh": 'keep=${E2E_KEEP:-}\n'}, "",
             "E2E_KEEP, read in tests/e2e/lib.sh"),
            # The document check's own cases, and build trees, are not the tree's reads.
            ("in the document check's cases", {"tests/docs/cases.py": 'os.environ.get("CORVADEL_KNOB")\n'}, "",
             None),
            ("in a build tree", {"build/tools/soak.sh": 'keep=${CORVADEL_KNOB:-}\n'}, "", None),
            # Set for a program, not read.
            ("set for a program", {"tools/bench.sh": 'CORVADEL_KNOB=1 env -u CORVADEL_OTHER "$program"\n'}, "",
             None),
            # Build-time definitions and CMake variables are not the environment.
            ("a compile-time definition",
             {"CMakeLists.txt": "target_compile_definitions(p PRIVATE CORVADEL_COUNT=820)\n"
                                "option(CORVADEL_FUZZ ON)\nset(x ${CORVADEL_SOURCES})\n",
              "demo/Config.cpp": "const int kCount = CORVADEL_COUNT;\n"}, "", None),
            # A message that starts with a name is not a read of it.
            ("a message naming a variable",
             {"platform/Report.cpp": 'std::getenv("HOME");\nlog("CORVADEL_KNOB=1 but no layer");\n'}, "", None),
            ("a literal in a file that reads no environment", {"platform/Names.cpp": 'f("CORVADEL_KNOB");\n'},
             "", None),
        ]
        for what, tree, readme_text, expected in cases:
            with self.subTest(what):
                readme = GOOD_README + (readme_text or "")
                docs = "Set `CORVADEL_KNOB`.\n" if readme_text is None else None
                # The scripts of these trees are named nowhere: only the reads count here.
                problems = [p for p in self.check(readme, docs=docs, tree=tree) if "environment variable" in p]
                if expected is None:
                    self.assertEqual(problems, [])
                else:
                    self.assertEqual(len(problems), 1, problems)
                    self.assertIn(f"the environment variable {expected}, is named in neither", problems[0])


if __name__ == "__main__":
    unittest.main()
