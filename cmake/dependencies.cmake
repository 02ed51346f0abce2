# Outside libraries, found once. packages.txt lists the Debian packages that bring them.

find_package(Threads REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Core Network Widgets Test DBus Svg Multimedia)
find_package(PNG REQUIRED)
find_package(TIFF REQUIRED)
find_package(ZLIB REQUIRED)
find_package(Poco REQUIRED COMPONENTS Foundation Net Crypto NetSSL XML)
find_package(CLI11 REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(GTest REQUIRED)
find_package(LibXml2 REQUIRED)

find_package(PkgConfig REQUIRED)
pkg_check_modules(glib REQUIRED IMPORTED_TARGET glib-2.0)
pkg_check_modules(gio REQUIRED IMPORTED_TARGET gio-2.0)
pkg_check_modules(libsystemd REQUIRED IMPORTED_TARGET libsystemd)
pkg_check_modules(libusb REQUIRED IMPORTED_TARGET libusb-1.0)
pkg_check_modules(lcms2 REQUIRED IMPORTED_TARGET lcms2)
pkg_check_modules(libplist REQUIRED IMPORTED_TARGET libplist-2.0)
pkg_check_modules(libcurl REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(libarchive REQUIRED IMPORTED_TARGET libarchive)
pkg_check_modules(libsodium REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(libmagic REQUIRED IMPORTED_TARGET libmagic)
# libcups has no pkg-config file on Debian 12.
find_library(CUPS_LIBRARY cups REQUIRED)
find_path(CUPS_INCLUDE_DIR cups/cups.h REQUIRED)
add_library(Cups::cups UNKNOWN IMPORTED)
# net-snmp, for the printer I/O plug-in's SNMP.
find_library(NETSNMP_LIBRARY netsnmp REQUIRED)
set_target_properties(Cups::cups PROPERTIES IMPORTED_LOCATION "${CUPS_LIBRARY}" INTERFACE_INCLUDE_DIRECTORIES "${CUPS_INCLUDE_DIR}")

# The wizard's guide movies are made by the build from pipeline texts.
find_program(OLVEX_GST_LAUNCH gst-launch-1.0 REQUIRED)
