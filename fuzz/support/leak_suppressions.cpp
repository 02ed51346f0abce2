// The leak checker's suppressions, built into every fuzz target: a target run by itself, as libFuzzer's line for
// reproducing a finding runs it, leaves alone the same losses inside outside libraries as `./dev fuzz` and the tests,
// which name cmake/lsan_suppressions.txt. The rules are that file's, copied in by the build.
#include <sanitizer/lsan_interface.h>

// Seen by the sanitizer's runtime, which may be a library of its own: the program exports it.
extern "C" [[gnu::visibility("default"), gnu::used]] const char* __lsan_default_suppressions() {
  return ""
#include "fuzz/support/lsan_suppressions.inc"
      ;
}
