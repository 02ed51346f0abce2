#include "net/base/api/profile.h"

namespace net {
namespace {

// The system's own search first, then the program's bundle.
constexpr LibraryPlace kLibraryPlaces[] = {{nullptr, true}, {"Contents/lib", true}};

}  // namespace

constinit const Profile kProfile{
    .resolvesIPv6 = false,
    .ipxAddressType = 3,
    .seededRandom = false,
    .libraryPlaces = kLibraryPlaces,
    .loadsBundles = false,
    .findsLibSymbols = true,
    .failureNamesLastPath = true,
};

}  // namespace net
