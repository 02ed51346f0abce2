// A bundle that is no plug-in of the host: it has code, but not the factory.
#include "platform/core/api/export.h"

OLVEX_EXPORT int CareSomethingElse() {
  return platform::ExportGuard(0, [] { return 1; });
}
