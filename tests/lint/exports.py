#!/usr/bin/env python3
"""Reports every exported function of a bundle whose body is not one call to platform::ExportGuard.

The exports are the names in the EXPORTS lists of the build files; their definitions are looked up in the sources.
Run from the root of the tree, or give it as the first argument. Exits 1 when it reports anything."""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
skipped = {"build", ".git"}


def files(pattern):
    for path in root.rglob(pattern):
        if not skipped.intersection(path.relative_to(root).parts):
            yield path


def strip_comments(text):
    text = re.sub(r"//[^\n]*", "", text)
    return re.sub(r"/\*.*?\*/", "", text, flags=re.S)


KEYWORDS = {"SOURCES", "LINK", "LINK_PRIVATE", "EXPORTS", "RESOURCES", "FILES", "PLUGINS", "NEEDS", "NAME", "EXTENSION",
            "IDENTIFIER", "TYPE", "CREATOR", "PLIST", "DESTINATION", "SCAN_PLUGIN", "TEST_ONLY", "INFO"}
FRAME_EXPORTS = ["INTInit", "INTClose", "INTRead", "INTWrite", "INTCheckPowerSavingFlag", "INTGetUSBError",
                 "INTGetInterpreterError", "INTSetPreBufferReadFunc"]


def build_files():
    """The module build files, and the files of functions that declare a bundle of their own (the data sources)."""
    yield from files("CMakeLists.txt")
    yield from (path for path in files("*.cmake") if re.search(r"\bolvex_bundle\s*\(", path.read_text()))


def plain_name(export):
    """The name that a definition carries: a C++ export stands mangled among the EXPORTS."""
    mangled = re.match(r"_Z(\d+)(\w+)", export)
    return mangled.group(2)[: int(mangled.group(1))] if mangled else export


def bundles():
    """(the sources, the export names) of every bundle that the build files declare."""
    for path in build_files():
        text = re.sub(r"#[^\n]*", "", path.read_text())
        variables = {name: value for name, value in re.findall(r"\bset\(\s*(\w+)\s+([^)]*)\)", text)}
        text = re.sub(r"\$\{(\w+)\}", lambda use: variables.get(use.group(1), use.group(0)), text)
        # What the module itself compiles may hold the definitions too; its tests' bundles name their own sources.
        # A function's file names its sources beside itself, wherever it is called from.
        if path.suffix == ".cmake":
            text = text.replace("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/", "")
            module = [path.parent / name for name in re.findall(r"[\w/]+\.cpp", text)]
        else:
            module = [source for source in path.parent.rglob("*.cpp") if "tests" not in source.relative_to(path.parent).parts]
        for call in re.finditer(r"\b(olvex_bundle|olvex_framed_interpreter)\s*\(", text):
            words = text[call.end() : matching(text, call.end() - 1, "(", ")") - 1].split()
            lists, current = {}, None
            for word in words[1:]:
                if word in KEYWORDS:
                    current = lists.setdefault(word, [])
                elif current is not None:
                    current.append(word)
            sources = [path.parent / word.replace("${CMAKE_CURRENT_SOURCE_DIR}/", "") for word in lists.get("SOURCES", [])]
            if "TEST_ONLY" not in words:
                sources += module
            names = {plain_name(export) for export in lists.get("EXPORTS", [])}
            if call.group(1) == "olvex_framed_interpreter":
                sources.append(root / "interpreters/frame/entry.cpp")
                names.update(FRAME_EXPORTS)
            yield [source for source in sources if source.suffix == ".cpp" and source.exists()], names


def matching(text, start, opening, closing):
    """The index just past the bracket that closes the one at `start`."""
    depth = 0
    for i in range(start, len(text)):
        if text[i] == opening:
            depth += 1
        elif text[i] == closing:
            depth -= 1
            if depth == 0:
                return i + 1
    return len(text)


def is_one_guard_call(body):
    body = body.strip()
    for head in ("return platform::ExportGuard(", "platform::ExportGuard("):
        if body.startswith(head):
            end = matching(body, len(head) - 1, "(", ")")
            return body[end:].strip() == ";"
    return False


def definitions(path, names):
    """(line, name, body) of each definition at file scope of an exported name; no body for a function-try-block."""
    pattern = re.compile(r"^(?:OLVEX_EXPORT\s+)?(?!return\b)[\w:<>*&\s]+?[\s*&](\w+)\s*\(", re.M)
    text = strip_comments(path.read_text(errors="replace"))
    for match in pattern.finditer(text):
        name = match.group(1)
        if name not in names:
            continue
        after = matching(text, match.end() - 1, "(", ")")
        head = re.match(r"\s*(noexcept\s*)?(try\s*)?\{", text[after:])
        if not head:
            continue  # a declaration
        # The match may begin on the blank lines before the definition.
        line = text.count("\n", 0, match.start() + len(match.group(0)) - len(match.group(0).lstrip())) + 1
        if head.group(2):
            yield line, name, None
            continue
        brace = after + head.end() - 1
        yield line, name, text[brace + 1 : matching(text, brace, "{", "}") - 1]


def main():
    reported = set()
    for sources, names in bundles():
        for path in sources:
            for line, name, body in definitions(path, names):
                place = f"{path.relative_to(root)}:{line}"
                if (body is None or not is_one_guard_call(body)) and place not in reported:
                    print(f"{place}: export {name} is not one call to platform::ExportGuard")
                    reported.add(place)
    return 1 if reported else 0


if __name__ == "__main__":
    sys.exit(main())
