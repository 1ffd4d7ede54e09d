#!/usr/bin/env python3
"""Builds every ```cpp block of the given Markdown pages against an installed
tovra_input, so that a renamed function breaks this test rather than a reader.

A block is a translation unit as it stands: one without `main` gets an empty
one. A block right after the line `<!-- snippet: fragment -->` is the body of
a function (its #include lines stay outside). A block after
`<!-- snippet: not compiled: REASON -->` is left out, and the run names it.
The indented block after `<!-- snippet: prints -->` is what the page's last
block prints: that one is run, and its output must be exactly those lines.
Each unit starts with a #line directive, so a compiler's message names the
page and its line.

Usage: snippets.py --work DIR --prefix PREFIX --cxx CXX --have LIBS -- PAGE...
LIBS names what this build has, comma-separated (glfw, sdl2, fly_camera,
bindings_file, recording); a block that needs something else is left out and
named.
"""
import argparse
import pathlib
import re
import shutil
import subprocess
import sys

FENCE = re.compile(r"^```(\S*)\s*$")
MARKER = re.compile(r"^<!-- snippet: (fragment|not compiled: .+) -->$")
PRINTS = "<!-- snippet: prints -->"
INCLUDE = re.compile(r"^\s*#\s*include\s*[<\"]([^>\"]+)[>\"]")

# What an included header needs, beyond the core: its CMake target and the
# name this build gives it in --have.
NEEDS = [
    (re.compile(r"^GLFW/"), "glfw", "glfw"),
    (re.compile(r"^SDL2?/|^SDL\.h$"), "sdl2", "SDL2::SDL2"),
    (re.compile(r"^tovra_input/fly_camera\.hpp$|^glm/"), "fly_camera", "tovra::fly_camera"),
    (re.compile(r"^tovra_input/sdl2(_codes)?\.hpp$"), "sdl2", "tovra::sdl2"),
    (re.compile(r"^tovra_input/bindings_file\.hpp$"), "bindings_file", "tovra::bindings_file"),
    (re.compile(r"^tovra_input/recording(_text|_format)?\.hpp$"), "recording", "tovra::recording"),
]


class Snippet:
    def __init__(self, page, line, kind, lines):
        self.page = page  # the page, as named to the compiler
        self.line = line  # the line of the block's first code line
        self.kind = kind  # "unit", "fragment" or "not compiled: REASON"
        self.lines = lines
        self.prints = None  # the lines it must print when run, or None: not run

    def includes(self):
        return [m.group(1) for m in map(INCLUDE.match, self.lines) if m]

    def needs(self):
        found = {}
        for header in self.includes():
            for pattern, have, target in NEEDS:
                if pattern.search(header):
                    found.setdefault(target, have)
        return found

    def source(self):
        directive = f'#line {self.line} "{self.page}"\n'
        if self.kind == "fragment":
            head = [line for line in self.lines if INCLUDE.match(line)]
            # Includes become blank lines in the body, so the lines keep their numbers.
            body = ["" if INCLUDE.match(line) else line for line in self.lines]
            text = "\n".join(head) + "\n// The page's fragment, as the body of a function.\nvoid snippet() {\n"
            text += directive + "\n".join(body) + "\n}\n"
        else:
            text = directive + "\n".join(self.lines) + "\n"
        if not re.search(r"\bint\s+main\s*\(", text):
            text += "\nint main() {}\n"
        return text


def read_page(path, name):
    snippets = []
    lines = path.read_text(encoding="utf-8").splitlines()
    marker = None
    i = 0
    while i < len(lines):
        fence = FENCE.match(lines[i])
        if lines[i].strip() == PRINTS:
            if not snippets or snippets[-1].prints is not None:
                sys.exit(f"{name}:{i + 1}: no snippet before it to run, or one that prints twice")
            i += 1
            while i < len(lines) and not lines[i].strip():
                i += 1
            output = []
            while i < len(lines) and lines[i].startswith("    "):
                output.append(lines[i][4:])
                i += 1
            if not output:
                sys.exit(f"{name}:{i + 1}: no indented lines after {PRINTS}")
            snippets[-1].prints = output
            continue
        if not fence:
            stripped = lines[i].strip()
            if stripped:
                m = MARKER.match(stripped)
                marker = m.group(1) if m else None
            i += 1
            continue
        end = i + 1
        while end < len(lines) and not lines[end].startswith("```"):
            end += 1
        if end == len(lines):
            sys.exit(f"{name}:{i + 1}: a code block that never ends")
        if fence.group(1) == "cpp":
            snippets.append(Snippet(name, i + 2, marker or "unit", lines[i + 1 : end]))
        elif marker:
            sys.exit(f"{name}:{i + 1}: a snippet marker before a block that is not ```cpp")
        marker = None
        i = end + 1
    return snippets


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--work", required=True, type=pathlib.Path)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--cxx", required=True)
    parser.add_argument("--cxx-flags", default="")
    parser.add_argument("--linker-flags", default="")
    parser.add_argument("--have", default="")
    parser.add_argument("--root", required=True, type=pathlib.Path, help="the pages are named relative to it")
    parser.add_argument("pages", nargs="+", type=pathlib.Path)
    args = parser.parse_args()
    have = {name for name in args.have.split(",") if name}

    if args.work.exists():
        shutil.rmtree(args.work)
    source_dir = args.work / "src"
    source_dir.mkdir(parents=True)
    targets = []
    runs = []  # (target, where, the lines it prints)
    for page in args.pages:
        name = page.resolve().relative_to(args.root.resolve()).as_posix()
        for snippet in read_page(page, name):
            where = f"{name}:{snippet.line - 1}"
            if snippet.kind.startswith("not compiled"):
                print(f"{where}: left out, {snippet.kind}")
                continue
            needs = snippet.needs()
            missing = sorted(set(needs.values()) - have)
            if missing:
                print(f"{where}: left out, this build has no {', '.join(missing)}")
                continue
            target = re.sub(r"[^A-Za-z0-9]+", "_", name.removesuffix(".md")) + f"_{snippet.line - 1}"
            (source_dir / f"{target}.cpp").write_text(snippet.source(), encoding="utf-8")
            targets.append((target, ["tovra::input", *needs]))
            if snippet.prints is not None:
                runs.append((target, where, snippet.prints))
    if not targets:
        sys.exit("no snippet to build: the pages hold no ```cpp block")

    project = [
        "cmake_minimum_required(VERSION 3.25)",
        "project(tovra_input_snippets LANGUAGES CXX)",
        "find_package(tovra_input CONFIG REQUIRED)",
    ]
    if "glfw" in have:
        project.append("find_package(glfw3 3.3 CONFIG REQUIRED)")
    if "sdl2" in have:
        project.append("find_package(SDL2 CONFIG REQUIRED)")
    for target, libs in targets:
        project += [
            f"add_executable({target} src/{target}.cpp)",
            f"target_link_libraries({target} PRIVATE {' '.join(libs)})",
            f"target_compile_options({target} PRIVATE -Wall -Wextra -Wpedantic -Werror)",
        ]
    (args.work / "CMakeLists.txt").write_text("\n".join(project) + "\n", encoding="utf-8")

    build = args.work / "build"
    configure = [
        "cmake", "-S", str(args.work), "-B", str(build), "-G", "Ninja", f"-DCMAKE_PREFIX_PATH={pathlib.Path(args.prefix).resolve()}",
        f"-DCMAKE_CXX_COMPILER={args.cxx}", f"-DCMAKE_CXX_FLAGS={args.cxx_flags}",
        f"-DCMAKE_EXE_LINKER_FLAGS={args.linker_flags}",
    ]
    for command in (configure, ["cmake", "--build", str(build), "-j", "2", "--", "-k", "0"]):
        if subprocess.run(command).returncode != 0:
            sys.exit(f"failed: {' '.join(command)}")
    failed = 0
    for target, where, want in runs:
        got = subprocess.run([str(build / target)], capture_output=True, text=True)
        if got.returncode != 0 or got.stdout.splitlines() != want:
            failed += 1
            print(f"{where}: the snippet printed (status {got.returncode}):\n{got.stdout}{got.stderr}"
                  f"not what the page says:\n" + "\n".join(want))
    if failed:
        sys.exit(f"{failed} snippets printed other lines than their pages say")
    print(f"{len(targets)} snippets built, {len(runs)} of them run and printed what their pages say")


if __name__ == "__main__":
    main()
