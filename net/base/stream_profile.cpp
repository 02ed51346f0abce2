#include "net/base/api/profile.h"
#include "net/base/api/socket_address.h"

namespace net {
namespace {

constexpr LibraryPlace kLibraryPlaces[] = {
    {"Contents/lib", false},          {"Contents/lib", true}, {"Contents/Resources/lib", false},
    {"Contents/Resources/lib", true}, {nullptr, false},       {nullptr, true},
};

}  // namespace

constinit const Profile kProfile{
    .resolvesIPv6 = true,
    .ipxAddressType = OV_ADDRESS_TYPE_IPX,
    .seededRandom = true,
    .libraryPlaces = kLibraryPlaces,
    .loadsBundles = true,
    .findsLibSymbols = false,
    .failureNamesLastPath = false,
};

}  // namespace net
