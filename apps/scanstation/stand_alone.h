// ScanStation's one application object: it takes the launch parameters, lets the user choose a scanner, starts the
// scan user interface from that scanner's data source and feeds it every event until it or the user asks to quit.
#pragma once

#include <cstdint>
#include <span>

#include "platform/core/api/bundle.h"
#include "platform/core/api/fsspec.h"
#include "platform/core/api/resources.h"
#include "platform/events/api/apple_event.h"
#include "platform/twain/api/twain.h"
#include "platform/ui/api/event_record.h"
#include "scan/source/api/scan_ui.h"

inline constexpr char kScanStationIdentifier[] = "com.olvex.scan.standalone";
inline constexpr OSType kScanStationSignature = 'oScS';
inline constexpr OSType kLaunchEventClass = 'appl', kLaunchEventId = 'unon';

// The handlers' answer that ends the program.
inline constexpr std::int16_t kQuitRequest = 2;

// Results of SelectDataSource.
inline constexpr std::int16_t kSelectionCancelled = 0x80, kNoDataSource = 0x81, kSelectionFailed = 0x82;

class CStandAlone {
 public:
  CStandAlone();
  ~CStandAlone();
  CStandAlone(const CStandAlone&) = delete;
  CStandAlone& operator=(const CStandAlone&) = delete;

  bool Initialize() { return InstallEventHandlers() == platform::kNoErr; }
  OSErr InstallEventHandlers();
  OSErr HandleOpenApplication(const platform::AppleEvent& event);
  OSErr HandleQuitApplication();
  void SetSAMsg(std::int16_t message) { quitRequest_ = message; }

  bool Run();
  bool EventLoop();

  std::int16_t DoHighLevelEvent(platform::EventRecord* event);
  std::int16_t DoKeyDown(platform::EventRecord* event);
  std::int16_t DoMouseDown(platform::EventRecord* event);
  std::int16_t DoMenu(std::uint32_t menuResult);
  std::int16_t DoAppleMenu(std::int16_t item);
  std::int16_t DoFileMenu(std::int16_t item);
  OSErr ShowAboutDialog();
  bool DisplayUISplash();

  OSErr LoadOlUi();
  OSErr UnloadOlUi();
  bool OlUiStart();
  bool OlUiEnd();

  // The launch event's parameter list.
  std::int16_t GetOpenParm(const platform::AppleEvent& event);
  // Copies at most `maxSize` bytes of the descriptor's data; -50 for a missing descriptor or one without data.
  static OSErr AEGetDescData(const platform::AEDesc* desc, OSType* type, void* buffer, std::size_t maxSize,
                             std::size_t* actualSize);
  // Drops leading dots; refuses an empty prefix and one that could leave the destination folder.
  static bool ValidatePrefix(unsigned char* prefix);
  // Both buffers hold 256 bytes. `productName` comes in empty or with the launch product name.
  std::int16_t SelectDataSource(unsigned char* productName, unsigned char* dsFileName);
  OSErr WriteAppParm();

  // What the launch event left.
  struct LaunchParameters {
    platform::PascalString<63> productName;
    FSSpec destFolder;
    platform::PascalString<63> prefix;
    std::int32_t startNumber;
    FSSpec application;
    platform::PascalString<63> fileFormat;
  };
  const LaunchParameters& Launch() const { return launch_; }
  std::int16_t LaunchStatus() const { return launchStatus_; }
  bool LaunchedWithParameters() const { return launchedWithParameters_; }
  const NameBlock& Names() const { return names_; }
  void ClearLaunchFlag() { launchedWithParameters_ = false; }

 private:
  std::int16_t ReadItem(int index, const platform::AEDesc& item);

  UIEntryFromExeProc entry_ = nullptr;
  CFBundleRef uiBundle_ = nullptr;
  CFBundleRef shellBundle_ = nullptr;
  IScanUI* ui_ = nullptr;
  std::int16_t quitRequest_ = 0;
  TW_IDENTITY application_{};
  TW_IDENTITY source_{};
  NameBlock names_{};
  Str255 dsBundleName_{};
  std::int16_t launchStatus_ = 0;
  bool launchedWithParameters_ = false;
  bool choseInDialog_ = false;  // the last choice of scanner was the person's, in the selection dialog
  LaunchParameters launch_{};
};

extern CStandAlone* g_pStandAlone;
// The list of data sources, while SelectDataSource runs.
class CSAScannerIF;
extern CSAScannerIF* g_pIIF;

OSErr IM_Initialization();
void IM_Termination();
OSErr SetStandAloneMenus();
