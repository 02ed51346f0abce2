#pragma once

// Marks an entry point of a bundle. It must also stand among the bundle's EXPORTS.
#define OLVEX_EXPORT extern "C" __attribute__((visibility("default")))

// Names the functions that run when a bundle or program is loaded, by whatever means, and when it is unloaded or the
// process exits. Write it once, beside the exports. The initialiser runs after all global objects have been
// constructed (the linker sorts its section behind theirs), and the terminator before they are destroyed.
#define OLVEX_BUNDLE_LIFETIME(initialiser, terminator) \
  static void OlvexStartBundle() {                     \
    initialiser();                                     \
    static const struct Ending {                       \
      ~Ending() { terminator(); }                      \
    } ending;                                          \
  }                                                    \
  [[gnu::used, gnu::section(".init_array.65537")]] static void (*olvexStartBundle)() = OlvexStartBundle
