// The order of the fixed part in a file, field by field and version by version. What each field means is written
// beside it in scan/shared/api/hw_file_info.h.
#include "scan/shared/hrd_layout.h"

namespace hrd {
namespace {

// These fields stand in every file with a version above 511, so no version is tested. The calls
// are the file format itself: nothing in a file marks a field, and moving, adding or removing a
// call shifts whatever follows it.
void VisitFirstFields(FieldVisitor& visit, HwFileInfo& info) {
  // A name field takes 33 bytes for each string it holds, against 2 or 4 for a number.
  visit.Field("szDeviceName", info.szDeviceName);
  visit.Field("wModelCode", info.wModelCode);
  visit.Field("wSpare1", info.wSpare1);
  visit.Field("wDescValue2", info.wDescValue2);
  visit.Field("wCommandType", info.wCommandType);
  visit.Field("dwDescValue1", info.dwDescValue1);
  visit.Field("szProductName", info.szProductName);
  visit.Field("szName3", info.szName3);
  visit.Field("szName4", info.szName4);
  visit.Field("dwMaxResolution", info.dwMaxResolution);
  visit.Field("dwBaseResolution2", info.dwBaseResolution2);
  visit.Field("dwOpticalResolutionX", info.dwOpticalResolutionX);
  visit.Field("dwOpticalResolutionY", info.dwOpticalResolutionY);
  visit.Field("dwMaxMoireResolution", info.dwMaxMoireResolution);
  visit.Field("dwResolution5", info.dwResolution5);
  visit.Field("dwResolution6", info.dwResolution6);
  visit.Field("wCap10", info.wCap10);
  visit.Field("wFeatureCheck", info.wFeatureCheck);
  visit.Field("wCap11", info.wCap11);
  visit.Field("wCap12", info.wCap12);
  visit.Field("wCap13", info.wCap13);
  visit.Field("wCap14", info.wCap14);
  visit.Field("wCap15", info.wCap15);
  visit.Field("wCap16", info.wCap16);
  visit.Field("wInterpreter", info.wInterpreter);
  visit.Field("szInterpreterName", info.szInterpreterName);
  visit.Field("wDescValue3", info.wDescValue3);
  visit.Field("wCap7", info.wCap7);
  visit.Field("wADFAreaFlag", info.wADFAreaFlag);
  visit.Field("dwADFWidth", info.dwADFWidth);
  visit.Field("dwADFHeight", info.dwADFHeight);
  visit.Field("wSpare2", info.wSpare2);
  visit.Field("wMemoryTransferVolume", info.wMemoryTransferVolume);
  visit.Field("wUIMode1", info.wUIMode1);
  visit.Field("wUIMode2", info.wUIMode2);
  visit.Field("wUIMode3", info.wUIMode3);
  visit.Field("wUIMode4", info.wUIMode4);
  visit.Field("wCap5", info.wCap5);
  visit.Field("wUsbDriverFlag", info.wUsbDriverFlag);
  visit.Field("wUsbDriverIO", info.wUsbDriverIO);
  visit.Field("szDriverName", info.szDriverName);
}

// The tests are separate rather than chained with else, because a newer file also holds the groups
// of the older ones. Each bound is the last version without the group: above 527 means from 528
// on. A field that is not visited keeps the value it had, which is how the reader's defaults
// survive.
void VisitLaterFields(FieldVisitor& visit, HwFileInfo& info, Masks& masks) {
  using enum FieldVisitor::TrueWhen;
  const std::uint16_t version = info.wVersion;
  if (version > 527) {
    visit.Field("wCap18", info.wCap18);
    visit.Field("wCap19", info.wCap19);
    // The two masks lie in the middle of the fields and have to be visited here, although they go
    // to `masks` and not to `info`.
    visit.Mask("holderTypes", masks.holderTypes);
    visit.Mask("filmSizes", masks.filmSizes);
    visit.Field("wDescValue4", info.wDescValue4);
  }
  if (version > 543) {
    visit.Field("dwTPU2OwnWidth", info.dwTPU2OwnWidth);
    visit.Field("dwTPU2OwnHeight", info.dwTPU2OwnHeight);
    visit.Field("wCap17", info.wCap17);
    visit.Field("wNetworkProtocol", info.wNetworkProtocol);
  }
  if (version > 559) {
    visit.Field("wCap20", info.wCap20);
    visit.Field("wDescValue5", info.wDescValue5);
    visit.Field("wCap21", info.wCap21);
    visit.Field("wCap22", info.wCap22);
    visit.Field("wHolderKind", info.wHolderKind);
    visit.Field("szDescString1", info.szDescString1);
  }
  if (version > 575) {
    visit.Field("wDescValue6", info.wDescValue6);
    // The reader consults this later: a nonzero value means that the draft preview weights must
    // have rows of their own.
    visit.Field("wDraftTables", info.wDraftTables);
  }
  if (version > 655) visit.Field("wUsePixelConverters", info.wUsePixelConverters);
  if (version > 783) visit.Field("wDescValue9", info.wDescValue9);
  if (version > 799) {
    visit.Field("wCap24", info.wCap24);
    visit.Field("szDescString2", info.szDescString2);
  }
  // A separate test from the one above, because version 800 itself has wCap24 and szDescString2
  // but not these two.
  if (version > 800) {
    visit.Field("dwDescValue11", info.dwDescValue11);
    visit.Field("dwDescValue10", info.dwDescValue10);
  }
  if (version > 815) {
    visit.Field("wCap26", info.wCap26);
    visit.Field("wCap27", info.wCap27);
    visit.Field("wCap28", info.wCap28);
  }
  if (version > 831) visit.Field("dwDDEParaID", info.dwDDEParaID);
  // Version 832 ends with dwDDEParaID; these two follow from 833 on.
  if (version > 832) {
    visit.Field("wCap29", info.wCap29);
    visit.Field("wDescValue13", info.wDescValue13);
  }
  if (version > 847) {
    visit.Field("wCap30", info.wCap30);
    visit.Field("szDescString3", info.szDescString3);
  }
  if (version > 863) {
    visit.Field("wCap31", info.wCap31);
    // Only a stored 1 counts as true. The value after each flag is in the file either way and must
    // be visited, though the reader sets it to zero afterwards if the flag is false.
    visit.Field("bDescValue14", info.bDescValue14, kOne);
    visit.Field("dwDescValue15", info.dwDescValue15);
    visit.Field("bDescValue16", info.bDescValue16, kOne);
    visit.Field("dwDescValue17", info.dwDescValue17);
    visit.Field("dwDescValue18", info.dwDescValue18);
  }
  // Version 864 has the group above but not this field.
  if (version > 864) visit.Field("wDescValue19", info.wDescValue19);
  // This field was put in ahead of two older ones.
  if (version > 895) visit.Field("wSpare3", info.wSpare3);
  // The bound is lower than that of the test before it, and the two must not be sorted by version.
  // A file of version 887 to 895 goes from wDescValue19 straight to wDescValue20, while from 896
  // on wSpare3 lies between them.
  if (version > 886) {
    visit.Field("wDescValue20", info.wDescValue20);
    visit.Field("dwDescValue21", info.dwDescValue21);
  }
  if (version > 1279) {
    visit.Field("wSpare4", info.wSpare4);
    visit.Field("wSpare5", info.wSpare5);
    // From here on a flag is true for any value but zero, unlike the two flags above that need a
    // 1.
    visit.Field("bSpare6", info.bSpare6, kNonZero);
  }
  if (version > 1295) {
    visit.Field("bSpare7", info.bSpare7, kNonZero);
    visit.Field("bSpare8", info.bSpare8, kNonZero);
    visit.Field("bSpare9", info.bSpare9, kNonZero);
    visit.Field("bSpare10", info.bSpare10, kNonZero);
  }
  if (version > 1311) {
    visit.Field("dwSpare11", info.dwSpare11);
    // A file of version 1311 or lower leaves the 1 that the reader has put here.
    visit.Field("dwSpare12", info.dwSpare12);
    visit.Field("bSpare13", info.bSpare13, kNonZero);
  }
  if (version > 1327) visit.Field("wSpare14", info.wSpare14);
  // Version 1328 ends with wSpare14, so dwSpare15 needs its own test. Where it is missing, the
  // reader puts in its default.
  if (version > 1328) visit.Field("dwSpare15", info.dwSpare15);
}

}  // namespace

// info.wVersion must be set before the call, since it is not visited here but decides how far the
// visit goes. In a file with tables, the profile matrices begin right after the last field
// visited.
void VisitFixedPart(FieldVisitor& visit, HwFileInfo& info, Masks& masks) {
  VisitFirstFields(visit, info);
  VisitLaterFields(visit, info, masks);
}

}  // namespace hrd
