// DG_CONTROL: the TWAIN state, the capability set, and the messages that wait for the host.
#pragma once

#include "scan/shared/api/reg_info.h"
#include "scan/twain/capabilities/ol_twain_cap22.h"
#include "scan/twain/triplets/triplet.h"

enum class TwainState { kLoaded = 3, kOpen = 4, kEnabled = 5, kTransferReady = 6, kTransferring = 7 };

class CCtrlTriplet : public CTriplet {
 public:
  CCtrlTriplet();

  // The model that MSG_OPENDS will open.
  void SetRegInfo(const RegInfo& reg) { reg_ = OwnedRegInfo(reg); }

  TW_UINT16 EntryPoint(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) override;

  // Keeps the condition code for DAT_STATUS, and answers the return code that goes with it.
  TW_UINT16 Conclude(Condition condition) {
    condition_ = condition;
    return condition == TWCC_SUCCESS ? TWRC_SUCCESS : TWRC_FAILURE;
  }

 protected:
  virtual Condition OpenDS(const TW_IDENTITY& origin, const TW_IDENTITY& source);
  virtual Condition CloseDS();
  virtual TW_UINT16 PendingXferMsg(TW_UINT16 msg, TW_PENDINGXFERS* pending);
  virtual Condition BuildImageInfo() = 0;

  // Concludes a triplet that the engine has failed.
  TW_UINT16 DetermineReturnCode();

  // Lets the scanner go, if it was TwainBroker that held it.
  void ReleaseCapture();

  // Ends an image, or a feeder job, that the host has walked away from.
  void AbandonJob();

  // Fails, with the option all the same, for a two-sided page that is too long to turn over.
  Condition GetOptionTypeFromCap(OptionType& option) const;

  // The current value of a capability whose list has the engine's own numbers.
  template <typename Enum>
  Enum FromCap(TW_UINT16 id) const {
    return static_cast<Enum>(caps_.Number(id));
  }

  // The host takes each photo out of the feeder itself.
  bool FeedsByHand() const { return !caps_.Flag(CAP_AUTOFEED) && caps_.Number(CAP_OLFEEDERTYPE) == kPhotoFeeder; }

  COlTwainCap22 caps_;
  TwainState state_ = TwainState::kLoaded;
  TW_UINT16 pendingMessage_ = MSG_NULL;
  bool ownApplication_ = true;

  TW_IMAGEINFO imageInfo_{};
  PhysicalFrame frame_;          // as the engine fitted it
  TW_INT16 pageCount_ = 0;       // pages begun since the source was enabled
  bool newImage_ = true;         // the next memory transfer sets an image up
  bool nextFeederPage_ = false;  // the next DAT_IMAGEINFO fits the frame to a new page
  bool imageInfoDelivered_ = false;
  bool jobUnderWay_ = false;  // from the first set-up until no more images are pending

 private:
  Condition IdentityMsg(TW_IDENTITY* origin, TW_UINT16 msg, TW_IDENTITY* identity);
  TW_UINT16 CapabilityMsg(TW_UINT16 msg, TW_CAPABILITY* cap);
  TW_UINT16 EventMsg(TW_UINT16 msg, TW_EVENT* event);
  TW_UINT16 StatusMsg(TW_UINT16 msg, TW_STATUS* status);
  Condition UserInterfaceMsg(TW_UINT16 msg, const TW_USERINTERFACE* ui);
  Condition SetupMemXferMsg(TW_UINT16 msg, TW_SETUPMEMXFER* setup);
  Condition XferGroupMsg(TW_UINT16 msg, TW_UINT32* group) const;
  Condition HardwareInfoMsg(TW_UINT16 msg, TWOL_HARDWAREINFO* info) const;
  Condition PendingMessageMsg(TW_UINT16* message);

  Condition EnableDS();
  void DisableDS();
  TW_UINT16 DoProcessEvent(TW_EVENT& event);
  TW_UINT16 PollScanner(TW_EVENT& event);
  Condition EndXfer(TW_PENDINGXFERS& pending);
  Condition ResetXfers(TW_PENDINGXFERS& pending);
  bool IsOpenAndIdle() const { return state_ > TwainState::kLoaded && state_ < TwainState::kTransferring; }

  OwnedRegInfo reg_;
  TW_IDENTITY identity_{};
  Condition condition_ = TWCC_SUCCESS;
  TW_INT16 remainingTransfers_ = -1;  // not above 0: no limit
  bool captured_ = false;
  bool afterDeviceError_ = false;
  bool jobCutShort_ = false;
};

TWOL_RGBMATRIX ToTwainMatrix(const ColorStruct& matrix);
void CopyHardwareInfo(const HardwareInfo& hardware, TWOL_HARDWAREINFO& info);
