// Alone in its file, so that tests, which lie in no data source, can link their own.
#include "scan/imageproc/api/bound_library.h"
#include "scan/shared/api/bundle_location.h"

platform::BundlePtr OpenLibraryBundle(const char* name) { return SiblingBundle(name); }
