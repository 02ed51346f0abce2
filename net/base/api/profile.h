// The few points in which NetStreamKit and NetSetupWizard want this library to behave differently.
#pragma once

#include <cstdint>
#include <span>

namespace net {

// Where COVDynamicLibrary looks for "name".
struct LibraryPlace {
  const char* bundleFolder;  // In the program's bundle; null for the system's own search.
  bool decorated;            // "libname.so" rather than "name".
};

struct Profile {
  // True: host texts resolve to IPv4 or IPv6, and an unknown host has no address.
  // False: they resolve to IPv4 alone, and an unknown host is 255.255.255.255.
  bool resolvesIPv6;
  std::int32_t ipxAddressType;  // The address type that goes with OV_PROTOCOL_IPX.
  bool seededRandom;            // The C library's seeded sequence rather than the system's generator.

  std::span<const LibraryPlace> libraryPlaces;
  bool loadsBundles;          // A library's name may be the absolute path of a bundle.
  bool findsLibSymbols;       // "libfunction" is taken when there is no "function".
  bool failureNamesLastPath;  // Rather than the name that was asked for.
};

// Each deliverable links one definition: that of net_stream_profile, or that of netsetup_base.
extern const Profile kProfile;

}  // namespace net
