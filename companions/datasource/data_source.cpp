// The code of every per-model data source. It says who it is, and leaves the rest to the ScanSource among its
// plug-ins. The build defines OLVEX_MODEL_NAME.
#include "platform/core/api/export.h"
#include "scan/shared/api/file_io_hrd.h"
#include "scan/shared/api/model_files.h"
#include "scan/source/api/scan_source.h"

namespace {

// Bound from MSG_OPENDS until the source has closed, or has told why it did not open.
struct Shell {
  // entry and close point into this bundle's code, so it is held as long as they are.
  platform::BundlePtr bundle;
  DSENTRYPROC entry = nullptr;
  DSCtlCloseProc close = nullptr;
  bool open = false;
} shell;

bool StartShell() {
  const platform::BundlePtr self = platform::ThisBundle();
  const auto reg = MakeRegInfo(*self, OLVEX_MODEL_NAME);
  Shell started{platform::OpenBundle(self->FolderPath(platform::BundleFolder::kPlugIns) + "/ScanSource.bundle")};
  DSCtlInitProc init;
  // init runs last, once the other two names are bound. Everything is gathered in started first,
  // so a failure at any step leaves shell empty and a later MSG_OPENDS can try again.
  if (!reg || !started.bundle || !started.bundle->Bind("DSCtl_Init", init) ||
      !started.bundle->Bind("DS_Entry", started.entry) || !started.bundle->Bind("DSCtl_Close", started.close) ||
      !init(reg.value.Get()))
    return false;
  shell = std::move(started);
  return true;
}

bool GetIdentity(TW_IDENTITY& identity) {
  const platform::BundlePtr self = platform::ThisBundle();
  const auto reg = MakeRegInfo(*self, OLVEX_MODEL_NAME);
  const auto resources = platform::GetFolderRef(self->FolderPath(platform::BundleFolder::kResources));
  FSSpec file{};
  CFileIoHRD description(&file);
  if (!reg || !resources || !GetHrdFileFSSpec(reg.value.Get(), resources.value.vRefNum, resources.value.dirID, &file) ||
      !description.ReadFile(false))
    return false;

  // The caller's Id is carried over; the rest is replaced.
  identity = {.Id = identity.Id,
              .Version = {1, 0, TWLG_USA, TWCY_USA},
              .ProtocolMajor = 1,
              .ProtocolMinor = 9,
              .SupportedGroups = DG_CONTROL | DG_IMAGE};
  twain::SetText(identity.Version.Info, "Version 1.00");
  twain::SetText(identity.Manufacturer, "OLVEX");
  twain::SetText(identity.ProductFamily, "OLVEX Scanner");
  twain::SetText(identity.ProductName, description.info.szProductName[reg.value.Variant()].View());
  return true;
}

TW_UINT16 Entry(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
  const auto isIdentity = [&](TW_UINT16 message) { return dg == DG_CONTROL && dat == DAT_IDENTITY && msg == message; };
  if (isIdentity(MSG_GET)) return data && GetIdentity(*static_cast<TW_IDENTITY*>(data)) ? TWRC_SUCCESS : TWRC_FAILURE;
  // While nothing is bound, MSG_OPENDS is the one message that can load the ScanSource. MSG_GET
  // was answered above without it.
  if (!shell.entry && !(isIdentity(MSG_OPENDS) && StartShell())) return TWRC_FAILURE;

  const TW_UINT16 result = shell.entry(origin, dg, dat, msg, data);
  // After a failed MSG_OPENDS the shell stays bound, so that the next call can still ask for the
  // reason; unless that is another MSG_OPENDS, the shell is closed after it. A failed second open
  // does not undo a successful first one. The exchange empties shell before close runs, while the
  // old value keeps the bundle until close has returned.
  if (isIdentity(MSG_OPENDS))
    shell.open = shell.open || result == TWRC_SUCCESS;
  else if (shell.close && (isIdentity(MSG_CLOSEDS) || !shell.open))
    std::exchange(shell, {}).close();
  return result;
}

}  // namespace

OLVEX_EXPORT TW_UINT16 DS_Entry(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
  return platform::ExportGuard(TW_UINT16{TWRC_FAILURE}, [&] { return Entry(origin, dg, dat, msg, data); });
}
