#pragma once

// Marks an entry point of a bundle. It must also stand among the bundle's EXPORTS.
#define OLVEX_EXPORT extern "C" __attribute__((visibility("default")))
