#!/usr/bin/env python3
"""Keeps README.md and docs/*.md true to the tree.

Fails when a repository path named in backticks does not exist, or when a
folder of tests/ or platform/, a benchmark binary, a script under tests/ or
tools/, a CORVADEL_ environment variable that the tree reads or an E2E_
variable that a test script reads is named in none of the documents.

A path is a backticked word with a slash in it. It is looked up from the
repository root, or, written short, under a folder that a path before it in
the same paragraph, list item or table row names: "`tools/` `shaderc/`".
A placeholder (`shaders/<subsystem>/`, `*_gpu_tests`) is checked up to the
component that holds it. Paths of the build tree and of the program's
working folder are not in the repository and are not checked. A folder is
named by a path to it or to anything inside it.

usage: check_docs.py ROOT
"""
import os
import re
import sys

# Build trees, and the folders the program reads from its working folder
# (made into build/assets) or the build writes its shaders to.
NOT_IN_REPOSITORY = {"build", "build-asan", "Models", "Textures", "CompiledShaders"}
PLACEHOLDER = re.compile(r"[<>*\[\]{}]")
SPAN = re.compile(r"`([^`]+)`")
BLOCK_START = re.compile(r"^\s*([-*+]|\d+\.|\|)\s")
SKIPPED_DIRS = {".git", "__pycache__"}


def documents(root):
    names = ["README.md"]
    docs = os.path.join(root, "docs")
    if os.path.isdir(docs):
        names += sorted(os.path.join("docs", n) for n in os.listdir(docs) if n.endswith(".md"))
    return [n for n in names if os.path.isfile(os.path.join(root, n))]


def blocks(text):
    """Yields (first line number, text) for each paragraph, list item and table row."""
    lines, start = [], 1
    for number, line in enumerate(text.splitlines(), 1):
        if not line.strip() or BLOCK_START.match(line):
            if lines:
                yield start, "\n".join(lines)
            lines, start = [], number
        if line.strip():
            if not lines:
                start = number
            lines.append(line)
    if lines:
        yield start, "\n".join(lines)


def path_words(span):
    for word in span.split():
        word = word.strip(",;:()'\"")
        if "/" not in word or word.startswith(("/", "-", "$", "~")) or "=" in word or "://" in word:
            continue
        if word.startswith("./"):
            word = word[2:]
        parts = word.split("/")
        for i, part in enumerate(parts):
            if PLACEHOLDER.search(part):
                parts = parts[:i]
                break
        if parts and parts[0] not in NOT_IN_REPOSITORY:
            yield word, "/".join(parts)


def missing_paths(root, name, text, found_paths):
    problems = []
    for line, block in blocks(text):
        folders = []
        for span in SPAN.findall(block):
            for word, path in path_words(span):
                if not path:
                    continue
                found = next((os.path.join(f, path) for f in [""] + folders
                              if os.path.exists(os.path.join(root, f, path))), None)
                if found is None:
                    problems.append(f"{name}:{line}: `{word}` names no path in the repository")
                    continue
                found_paths.add(os.path.normpath(found))
                folder = found if os.path.isdir(os.path.join(root, found)) else os.path.dirname(found)
                if folder and folder not in folders:
                    folders.append(folder)
    return problems


def tree_files(root, top):
    base = os.path.join(root, top)
    for folder, dirs, files in os.walk(base):
        # Build trees sit at the root; tests/build_values/ is source.
        at_root = os.path.samefile(folder, root)
        dirs[:] = sorted(d for d in dirs if d not in SKIPPED_DIRS and not (at_root and d.startswith("build")))
        for f in sorted(files):
            yield os.path.relpath(os.path.join(folder, f), root)


def read(root, path):
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
        return f.read()


# The folders each of whose subfolders, at any depth, a maintainer must find
# in the documents: the suites, end-to-end runs and support of tests/, the
# layers of platform/.
NAMED_FOLDERS_UNDER = ("tests", "platform")


def folders(root):
    found = []
    for top in NAMED_FOLDERS_UNDER:
        for folder, dirs, _ in os.walk(os.path.join(root, top)):
            dirs[:] = sorted(d for d in dirs if d not in SKIPPED_DIRS)
            found += [os.path.relpath(os.path.join(folder, d), root) for d in dirs]
    return found


def benchmarks(root):
    """Benchmark binaries of the build, and the benchmark scripts of tools/."""
    found = set()
    for top in ("platform", "tests", "tools"):
        for path in tree_files(root, top):
            if os.path.basename(path) == "CMakeLists.txt":
                found |= set(re.findall(r"add_executable\(\s*(\w*benchmark\w*)", read(root, path)))
            elif path.startswith("tools/") and re.search(r"benchmark\w*\.sh$", path):
                found.add(os.path.basename(path))
    return sorted(found)


def scripts(root):
    """Every shell and Python script under tests/ and tools/, the scripts' own
    tests among them: a maintainer debugging a run needs each one."""
    return [p for top in ("tests", "tools") for p in tree_files(root, top)
            if script_kind(p, read(root, p)) in ("shell", "python")]


# Environment reads, by the kind of file. In C and C++ a call names its
# variable or takes it from a table ({"VK_KHR_wayland_surface",
# "WAYLAND_DISPLAY"}), so in a file that reads the environment at all, every
# string literal that is a whole CORVADEL_ name counts. Shell scripts read
# $CORVADEL_X or ${CORVADEL_X...}, and the test scripts also $E2E_X;
# "CORVADEL_X=1 program" only sets it for the program. Build-time definitions
# (-DCORVADEL_INSTANCE_COUNT=820) and CMake options are not environment reads.
ENV_CALL = re.compile(r"\b(?:getenv|secure_getenv|SDL_getenv|_wgetenv|GetEnvironmentVariable[AW]?)\s*\(")
C_LITERAL = re.compile(r'(?:\bL)?"(CORVADEL_\w+)"')
SHELL_READ = re.compile(r"\$\{?((?:CORVADEL|E2E)_\w+)")
PYTHON_READ = re.compile(r"""\bos\.(?:environ\s*\[|environ\.get\s*\(|getenv\s*\()\s*['"](CORVADEL_\w+)['"]""")
CMAKE_READ = re.compile(r"\$ENV\{(CORVADEL_\w+)\}")
C_SUFFIXES = (".c", ".cc", ".cpp", ".h", ".hpp")


def script_kind(path, text):
    if path.endswith(C_SUFFIXES):
        return "c"
    if path.endswith(".sh"):
        return "shell"
    if path.endswith(".py"):
        return "python"
    if path.endswith(".cmake") or os.path.basename(path) == "CMakeLists.txt":
        return "cmake"
    first = text.split("\n", 1)[0]
    if first.startswith("#!"):
        return "python" if "python" in first else "shell" if re.search(r"\b(ba|da|z)?sh\b", first) else None
    return None


# The document check's own cases hold made-up reads.
CHECKER_CASES = os.path.join("tests", "docs") + os.sep


def environment_reads(root):
    """{variable: first file that reads it} for the CORVADEL_ variables that
    the tree reads and the E2E_ ones that its test scripts read."""
    found = {}
    for path in tree_files(root, ""):
        if path.startswith(CHECKER_CASES):
            continue
        text = read(root, path)
        kind = script_kind(path, text)
        if kind == "c":
            names = C_LITERAL.findall(text) if ENV_CALL.search(text) else []
        elif kind == "shell":
            names = SHELL_READ.findall(text)
        elif kind == "python":
            names = PYTHON_READ.findall(text)
        elif kind == "cmake":
            names = CMAKE_READ.findall(text)
        else:
            names = []
        for name in names:
            found.setdefault(name, path)
    return found


def named(name, text):
    return re.search(r"(?<![\w.-])" + re.escape(name) + r"(?![\w-])", text) is not None


def check(root):
    names = documents(root)
    if "README.md" not in names:
        return ["README.md is missing"]
    texts = {n: read(root, n) for n in names}
    problems, found_paths = [], set()
    for name, text in texts.items():
        problems += missing_paths(root, name, text, found_paths)
    for folder in folders(root):
        if not any(p == folder or p.startswith(folder + os.sep) for p in found_paths):
            problems.append(f"the folder {folder}/ is named in neither README.md nor docs/")
    every = "\n".join(texts.values())
    for binary in benchmarks(root):
        if not named(binary, every):
            problems.append(f"the benchmark {binary} is named in neither README.md nor docs/")
    for script in scripts(root):
        if not named(os.path.basename(script), every):
            problems.append(f"the script {script} is named in neither README.md nor docs/")
    for variable, path in sorted(environment_reads(root).items()):
        if not named(variable, every):
            problems.append(f"the environment variable {variable}, read in {path}, is named in neither README.md "
                            "nor docs/")
    return problems


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    problems = check(argv[1])
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
