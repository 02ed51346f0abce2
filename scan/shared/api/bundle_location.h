// How the scanning bundles find one another. They lie side by side in the plug-ins folder of a per-model data source:
//
//   /Library/Image Capture/TWAIN Data Sources/Model.ds/Contents/PlugIns/{ScanSource,TwainBroker,...}.bundle
//
// A bundle that is handed out is the caller's to release. The results are 0, -50 for a missing argument, and -43 for
// a bundle or folder that is not there. An empty name or identifier stands for none.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/core/api/bundle.h"
#include "platform/core/api/types.h"

enum FolderKind : std::uint16_t {
  kExecutableFolder,
  kPlugInsFolder,
  kResourcesFolder,
  kFrameworksFolder,     // For FindFolderInsideBundle only.
  kSharedSupportFolder,  // Likewise.
};

// The bundle in whose plug-ins folder `*child` lies.
OSErr CreateParentBundleFromPlugInBundle(const CFBundleRef* child, CFBundleRef* parent);

// The bundle `name` in the plug-ins folder of `parent`; the identifier is not looked at. Loads no code.
OSErr LoadCFBundleRelativeToParent(std::string_view identifier, std::string_view name, CFBundleRef parent, bool* found,
                                   bool* created, CFBundleRef* bundle);

// The bundle known by `identifier`, which is only lent; else `name` in the running program's plug-ins folder, which
// sets `created`.
OSErr LoadSettingUtilCFBundle(std::string_view identifier, std::string_view name, bool* found, bool* created,
                              CFBundleRef* bundle);

// Both clear the reference, and with it the name given to SetDSBundleName.
void ReleaseCFBundleLoaded(CFBundleRef* bundle);
void ReleaseCFBundleLoadedWithUnload(CFBundleRef* bundle);

OSErr FindFolderInsideBundle(CFBundleRef bundle, std::uint16_t kind, std::int16_t* volume, std::int32_t* folder);
OSErr FindAppBundleFolder(std::uint16_t kind, std::int16_t* volume, std::int32_t* folder);      // Of ScanStation.
OSErr FindSettingBundleFolder(std::uint16_t kind, std::int16_t* volume, std::int32_t* folder);  // Of ScanPrefsTool.

// Chooses the installed data source from which the functions below start. The name is length-prefixed, without ".ds".
void SetDSBundleName(const unsigned char* name);

OSErr FindFolderInsideDataSource(std::uint16_t kind, std::int16_t* volume, std::int32_t* folder);

// The bundle known by `identifier`; else `name` among the data source's plug-ins, or in "/Library/Application
// Support", provided that it has that identifier. `bundle` and `resourceMap` may be null.
OSErr FindBundleFolder(std::string_view identifier, std::string_view name, std::uint16_t kind, std::int16_t* volume,
                       std::int32_t* folder, CFBundleRef* bundle, std::int16_t* resourceMap, bool applicationSupport);

// These three take `volume` and `folder`, or `bundle`, or all of them. The "OLVEXScanBundle" is ScanSource.
OSErr FindBundleInsideDataSource(std::string_view name, std::uint16_t kind, std::int16_t* volume, std::int32_t* folder,
                                 CFBundleRef* bundle);
OSErr FindFolderInsideOLVEXScanBundle(std::uint16_t kind, std::int16_t* volume, std::int32_t* folder,
                                      CFBundleRef* bundle);
OSErr FindBundleInsideOLVEXScanBundle(std::string_view name, std::uint16_t kind, std::int16_t* volume,
                                      std::int32_t* folder, CFBundleRef* bundle);

// The short forms, for a plug-in that starts from itself. Both are null when there is no such bundle.
platform::BundlePtr ParentBundle();
platform::BundlePtr SiblingBundle(std::string_view name);
