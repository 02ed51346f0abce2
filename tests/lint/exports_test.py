#!/usr/bin/env python3
"""The export check reports an unguarded export, a function-try-block and a body that does more than call the guard,
also in a bundle that a function of the build declares and under a C++ name, and passes a guarded one and what is not
exported."""
import pathlib
import subprocess
import sys
import tempfile

check = pathlib.Path(__file__).with_name("exports.py")
with tempfile.TemporaryDirectory() as folder:
    root = pathlib.Path(folder)
    (root / "lib").mkdir()
    (root / "lib/CMakeLists.txt").write_text(
        "set(NAMES Plain Tried)\n"
        "olvex_bundle(Sample SOURCES entry.cpp LINK platform_core\n"
        "  EXPORTS Guarded Quiet ${NAMES} Busy)\n")
    (root / "lib/entry.cpp").write_text("""
OLVEX_EXPORT bool Guarded(int value) {
  return platform::ExportGuard(false, [&] { return value > 0; });
}
OLVEX_EXPORT void Quiet() {
  platform::ExportGuard([] {});
}
OLVEX_EXPORT bool Plain() { return true; }
OLVEX_EXPORT int Tried() try {
  return 1;
} catch (...) {
  return 0;
}
OLVEX_EXPORT int Busy() {
  const int failure = 0;
  return platform::ExportGuard(failure, [] { return 1; });
}
bool NotExported() { return true; }
""")
    # A bundle that a function of the build declares, from a source beside the function's file, with a C++ export.
    (root / "kinds").mkdir()
    (root / "kinds/kind.cmake").write_text(
        "function(olvex_kind target)\n"
        "  olvex_bundle(${target} SOURCES \"${CMAKE_CURRENT_FUNCTION_LIST_DIR}/kind.cpp\" EXPORTS KindEntry _Z9KindCountl)\n"
        "endfunction()\n")
    (root / "kinds/kind.cpp").write_text("""

OLVEX_EXPORT int KindEntry() try {
  return 1;
} catch (...) {
  return 0;
}
OLVEX_CPP_EXPORT long KindCount(long value) { return value; }
""")
    run = subprocess.run([sys.executable, check, root], capture_output=True, text=True)
    reported = sorted(line.split("export ")[1].split()[0] for line in run.stdout.splitlines())
    # A report names the definition's own line, also after blank lines.
    if (run.returncode != 1 or reported != ["Busy", "KindCount", "KindEntry", "Plain", "Tried"]
            or "kinds/kind.cpp:3: export KindEntry" not in run.stdout):
        print(run.stdout, run.stderr)
        print("0 passed, 1 failed")
        sys.exit(1)
print("1 passed, 0 failed")
