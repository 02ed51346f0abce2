// The controller: it owns the four dialogs, wraps the host's services, routes events and switches between the
// host's resource file and the plug-in's.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "imaging/tone/api/tone_studio.h"
#include "platform/core/api/resources.h"

#include "platform/ui/api/event_record.h"

namespace tone {

// A click or a key.
inline bool IsDialogInput(const platform::EventRecord& event) {
  return event.what == platform::kMouseDown || event.what == platform::kMouseUp || event.what == platform::kKeyDown ||
         event.what == platform::kKeyUp || event.what == platform::kAutoKey;
}

// The host's own command keys, such as its Quit, are the host's: only Command-W is the dialogs'.
inline bool IsHostsKey(const platform::EventRecord& event) {
  return event.IsKeyPress() && (event.modifiers & platform::kCommandKey) && event.Character() != 'w' &&
         event.Character() != 'W';
}

// What the controller needs of a dialog; the widget layer's dialog base implements it.
class CPlugInDialog {
 public:
  virtual ~CPlugInDialog() = default;
  virtual bool IsValidWindowPtr() = 0;
  virtual bool CreateModelessDialog(tagPOINT position) = 0;
  virtual void CloseDialog() = 0;
  virtual bool UpdateData(int save) = 0;
  virtual void* GetDialogRef() = 0;
  virtual void* GetWindowRef() = 0;
  // Makes the dialog's window take its events itself, for a host that does not route them.
  virtual void InstallEventHandler() {}
  // Handles a routed event; true when it was the dialog's.
  virtual bool HandleEvent(const platform::EventRecord&) { return false; }
  virtual void OnNullEvent() {}
  virtual void OnIdle() {}
};

// The four dialogs, in the order image control, tone correction, level adjustment, colour palette.
struct DialogSet {
  std::unique_ptr<CPlugInDialog> imageControl, toneCorrection, levelAdjustment, colorPalette;
};
using DialogFactory = std::function<DialogSet()>;

class CPlugInControler {
 public:
  explicit CPlugInControler(const DialogFactory& factory);
  virtual ~CPlugInControler();
  CPlugInControler(const CPlugInControler&) = delete;
  CPlugInControler& operator=(const CPlugInControler&) = delete;

  bool InitializePlugIn();
  bool FinalizePlugIn();
  virtual std::int32_t UpdateData();

  std::int32_t ShowDialog(std::uint32_t id, void** dialog, tagPOINT* position, std::uint8_t installHandler);
  std::int32_t CloseDialog(std::uint32_t id);
  bool IsPlugInMessage(const platform::EventRecord* event) { return CheckDialogMessage(event); }
  bool CheckDialogMessage(const platform::EventRecord* event);

  // The host's slots: true exactly when the host answered 0.
  bool GetParameter(std::uint32_t id, void* data);
  bool SetParameter(std::uint32_t id, void* data);
  bool NotifyEventToHost(std::uint32_t event, void* data = nullptr);
  bool GetImageData(Glimra3_BmpInfo** info, std::uint32_t image);
  bool GetLUT(std::uint8_t* table, std::uint32_t image);
  bool DoPipette(std::int32_t* rgb, std::int32_t a, std::int32_t b);
  bool ConvertPreviewRGB(const std::int32_t* in, std::int32_t* out, std::int32_t mode);
  bool AdjustColorPaletteParam(Glimra3_PARA* para, std::int32_t* pointRGB, std::int32_t* rgb, std::uint8_t* area4,
                               std::uint8_t* area5, std::int32_t reserved);

  platform::ResFileRef GetResourceHandle() const { return m_hResFile; }
  void SetResourceHandle(platform::ResFileRef file) { m_hResFile = file; }
  // Makes the plug-in's resource file current. Switches do not nest: the first restore ends one.
  void UsePlugInResource();
  void RestoreResource();
  void* GetInstance() const { return nullptr; }

  CPlugInDialog* GetImageControlDialog() const { return m_Dialogs.imageControl.get(); }
  CPlugInDialog* GetToneCorrectionDialog() const { return m_Dialogs.toneCorrection.get(); }
  CPlugInDialog* GetLevelAdjustmentDialog() const { return m_Dialogs.levelAdjustment.get(); }
  CPlugInDialog* GetColorPaletteDialog() const { return m_Dialogs.colorPalette.get(); }
  // The dialog of an id of ShowDialog, null for an id that names none.
  CPlugInDialog* DialogOfId(std::uint32_t id) const;
  CPlugInDialog* GetCDialogFromWindowRef(void* window) const;
  CPlugInDialog* GetCDialogFromDiarogRef(void* dialog) const;
  void SendNullEventToAllDialog();
  void SendIdleEventToAllDialog();

  std::uint32_t GetHostVersion() const { return m_ulHostVersion; }
  void SetHostVersion(std::uint32_t version) { m_ulHostVersion = version; }
  void SetHostInterface(CHostInterface* host) { m_pHost = host; }
  CPlugInInterface* GetPlugInInterface() const { return m_pInterface.get(); }

 private:
  // Image control, level adjustment, tone correction, colour palette: the order of lookups and broadcasts.
  std::array<CPlugInDialog*, 4> InRoutingOrder() const;

  std::uint32_t m_ulHostVersion = 0;
  platform::ResFileRef m_hResFile;
  platform::ResFileRef m_hSavedResFile = 0;
  std::unique_ptr<CPlugInInterface> m_pInterface;
  CHostInterface* m_pHost = nullptr;
  DialogSet m_Dialogs;
};

// The interface object that the host holds. It keeps nothing itself and forwards to the controller of the moment.
class CPlugInInterfaceImpl final : public CPlugInInterface {
 public:
  std::int32_t ShowDialog(std::uint32_t id, void* reserved, void** dialog, tagPOINT* position,
                          std::uint8_t installHandler) override;
  std::int32_t CloseDialog(std::uint32_t id) override;
  std::int32_t UpdateData() override;
  std::int32_t IsPlugInMessage(void* event) override;
};

}  // namespace tone
