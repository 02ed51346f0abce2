// A scanning program that holds one data source open until its standard input ends:
//   scanprefs_holder "Sim Office"
// It prints "held" once the source is open, and exits 1 when it cannot open it.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/core/api/pascal_string.h"
#include "platform/twain/api/constants.h"
#include "platform/twain/api/twain.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  TW_IDENTITY application{};
  application.ProtocolMajor = 1;
  application.ProtocolMinor = 9;
  application.SupportedGroups = DG_CONTROL | DG_IMAGE;
  if (DSM_Entry(&application, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, nullptr) != TWRC_SUCCESS) return 1;
  TW_IDENTITY source{};
  TW_UINT16 result = DSM_Entry(&application, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &source);
  while (result == TWRC_SUCCESS && platform::PascalView(source.ProductName, 33) != argv[1]) {
    result = DSM_Entry(&application, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &source);
  }
  if (result != TWRC_SUCCESS ||
      DSM_Entry(&application, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source) != TWRC_SUCCESS) {
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  while (std::fgetc(stdin) != EOF) {
  }
  DSM_Entry(&application, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source);
  DSM_Entry(&application, nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, nullptr);
  return 0;
}
