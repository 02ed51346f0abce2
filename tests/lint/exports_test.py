#!/usr/bin/env python3
"""The export check reports an unguarded export, a function-try-block and a body that does more than call the guard,
and passes a guarded one and what is not exported."""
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
    run = subprocess.run([sys.executable, check, root], capture_output=True, text=True)
    reported = sorted(line.split("export ")[1].split()[0] for line in run.stdout.splitlines())
    if run.returncode != 1 or reported != ["Busy", "Plain", "Tried"]:
        print(run.stdout, run.stderr)
        print("0 passed, 1 failed")
        sys.exit(1)
print("1 passed, 0 failed")
