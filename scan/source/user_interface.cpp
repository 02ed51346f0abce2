// The controller between the scan user interface, the host and TwainBroker. ScanStation drives it with events; every
// other host is driven by callbacks from the timer.
#include <cstring>

#include "platform/ui/api/event_record.h"
#include "scan/shared/api/bundle_location.h"
#include "scan/source/ds_ctl.h"
#include "scan/twain/api/ol_twain.h"

namespace {

// Not inlined and no tail call: the source manager knows the sender by the return address.
[[gnu::noinline]] bool SendTWAINCallBack(TW_UINT16 message) {
  TW_IDENTITY nobody{};
  TW_CALLBACK callback{.Message = message};
  return DSM_Entry(&nobody, nullptr, DG_CONTROL, DAT_CALLBACK, MSG_INVOKE_CALLBACK, &callback) == TWRC_SUCCESS;
}

}  // namespace

TW_UINT16 CDSCtl::DoDATUserInterface(const Triplet& triplet) {
  if (state_ == kClosed) return Forward(triplet);

  if (triplet.msg == MSG_DISABLEDS) {
    // From here on, a capability that the host sets counts again as chosen before enabling.
    state_ = kOpen;
    // Without the bundle, the source was enabled without an interface, so TwainBroker has to be
    // disabled directly.
    if (!uiBundle_) return Forward(triplet);
    CloseUI();
    return TWRC_SUCCESS;
  }
  if (triplet.msg != MSG_ENABLEDS) return Forward(triplet);

  auto* request = triplet.As<TW_USERINTERFACE>();
  if (!request) return TWRC_FAILURE;
  if (request->ShowUI != 1) {
    if (const TW_UINT16 result = Forward(triplet); result != TWRC_SUCCESS) return result;
  } else if (ui_) {
    return TWRC_SUCCESS;
  } else if (!OpenUI(request)) {
    // A failed OpenUI may leave the bundle loaded and `ui_` set. If they stayed, the next
    // MSG_ENABLEDS would find `ui_` and report success for an interface that never opened.
    CloseUI();
    return Fail(TWCC_BUMMER);
  }
  state_ = kEnabled;
  return TWRC_SUCCESS;
}

// From here on the interface enables TwainBroker itself, for each scan.
bool CDSCtl::OpenUI(TW_USERINTERFACE* request) {
  uiBundle_ = SiblingBundle(kScanUIBundleName);
  UIConnectUIProc connect;
  if (!uiBundle_ || !uiBundle_->Bind("UIConnectUI", connect) || !connect(&ui_) || !ui_) return false;
  twain::SetText(names_.hostName, twain::Text(application_.ProductName));
  // The interface gets the addresses of members, so what it writes to `control_` takes effect in
  // the transfer code at once.
  return ui_->Open(request, reg_.Get(), &source_, &application_, brokerEntry_, &names_, &control_);
}

void CDSCtl::CloseUI() {
  // `ui_` is emptied first, so a call that arrives during Close finds no interface. The bundle
  // owns the object and is let go only afterwards.
  if (ui_) std::exchange(ui_, nullptr)->Close();
  uiBundle_ = {};
}

// Events

TW_UINT16 CDSCtl::DoDATEvent(const Triplet& triplet) {
  if (!triplet.origin || !triplet.data) return TWRC_FAILURE;
  TW_EVENT& event = *triplet.As<TW_EVENT>();
  event.TWMessage = MSG_NULL;
  if (!IsOwnApplication(*triplet.origin)) return TWRC_NOTDSEVENT;
  if (triplet.msg != MSG_PROCESSEVENT) return Fail(TWCC_BADPROTOCOL);

  TW_UINT16 uiResult = TWRC_NOTDSEVENT;
  if (ui_) {
    // The interface works on a copy, so its changes reach neither the host nor TwainBroker. A null
    // pEvent becomes an empty record.
    auto record = event.pEvent ? *static_cast<platform::EventRecord*>(event.pEvent) : platform::EventRecord{};
    const UIEventResult taken = ui_->ProcessEvent(&record);
    if (taken == kUIEventClose) {
      event.TWMessage = MSG_CLOSEDSREQ;
      return TWRC_DSEVENT;
    }
    if (taken == kUIEventHandled) {
      uiResult = TWRC_DSEVENT;
      // Travels to TwainBroker in the host's own event record. It is taken out again after the
      // call, so that the host does not see it.
      event.TWMessage = MSG_OLCONTROLREQUEST;
    }
  }

  const TW_UINT16 result = Forward(triplet);
  if (event.TWMessage == MSG_OLCONTROLREQUEST) event.TWMessage = MSG_NULL;
  if (result == TWRC_DSEVENT) return ui_ ? HandleBrokerEvent(event, uiResult) : TWRC_DSEVENT;
  if (result == TWRC_FAILURE) return TWRC_FAILURE;
  // TwainBroker had no use for the event, so the answer rests on whether the interface handled it.
  event.TWMessage = MSG_NULL;
  return uiResult;
}

TW_UINT16 CDSCtl::HandleBrokerEvent(TW_EVENT& event, TW_UINT16 uiResult) {
  switch (event.TWMessage) {
    case MSG_CLOSEDSREQ: return TWRC_DSEVENT;
    case MSG_OLDEVICEEVENT:
      ui_->DeviceEvent();
      event.TWMessage = MSG_NULL;
      return TWRC_DSEVENT;
    case MSG_XFERREADY:
      ui_->XferReady(&control_);
      if (control_.uiTakesTransfer) {
        ui_->SelfXfer();
        event.TWMessage = MSG_NULL;
      } else if (control_.stopAtRequested && std::cmp_equal(control_.doneCount, control_.requestedCount)) {
        // With stopAtRequested and a requestedCount of 2, images are announced at a doneCount of 0
        // and 1 but not at 2. std::cmp_equal compares signed with unsigned by value, so -1 does
        // not equal 4294967295.
        event.TWMessage = MSG_NULL;
      }
      return TWRC_DSEVENT;
    default: return uiResult;
  }
}

// Transfers

TW_UINT16 CDSCtl::DoDGImage(const Triplet& triplet) {
  TW_UINT16 result = TWRC_FAILURE;
  switch (triplet.dat) {
    case DAT_IMAGEINFO:
      // A foreign host may ask only after MSG_XFERREADY was sent from the timer or further images
      // remain. ScanStation is exempt, since the announcement it gets through HandleBrokerEvent
      // does not change `state_`.
      if (triplet.origin && (state_ == kTransferReady || IsOwnApplication(*triplet.origin))) result = Forward(triplet);
      break;
    case DAT_IMAGEMEMXFER:
    case DAT_IMAGENATIVEXFER:
    case DAT_IMAGEFILEXFER:
      if (triplet.origin) result = DoImageTransfer(triplet);
      break;
    default: result = Forward(triplet);
  }
  if (result == TWRC_FAILURE || result == TWRC_CANCEL) {
    // With both counts at zero GetRemainCount answers 0, which ends the job at the next
    // MSG_ENDXFER. `transferBroken_` stays set until EndXfer has accepted it.
    control_.doneCount = control_.requestedCount = 0;
    transferBroken_ = true;
  }
  return result;
}

// An interface that would stay on screen makes way while a foreign host takes the image.
TW_UINT16 CDSCtl::DoImageTransfer(const Triplet& triplet) {
  const auto makesWay = [&] {
    return ui_ && triplet.msg == MSG_GET && !IsOwnApplication(*triplet.origin) && ui_->KeepsOpen();
  };
  // `uiHidden_` limits this to one call for each image, though a memory transfer may arrive in
  // many pieces.
  if (!uiHidden_ && makesWay()) ui_->SetHidden(uiHidden_ = true);
  const TW_UINT16 result = Forward(triplet);
  if (result != TWRC_SUCCESS && result != TWRC_XFERDONE && makesWay()) ui_->SetHidden(uiHidden_ = false);
  return result;
}

TW_UINT16 CDSCtl::DoDATPendingXfer(const Triplet& triplet) {
  const TW_UINT16 result = Forward(triplet);
  if (triplet.msg != MSG_ENDXFER) return result;
  uiHidden_ = false;
  if (result != TWRC_SUCCESS || !ui_) return result;

  const bool feederGoesOn = triplet.As<TW_PENDINGXFERS>()->Count != 0 && !control_.uiTakesTransfer;
  const TW_UINT16 uiResult = feederGoesOn ? TWRC_SUCCESS : EndTransferInUI(triplet);
  // Counted only after EndTransferInUI, because GetRemainCount already subtracts one for the image
  // that has just ended.
  ++control_.doneCount;
  return uiResult;
}

// TwainBroker knows of no further image, but the interface may have asked for several.
TW_UINT16 CDSCtl::EndTransferInUI(const Triplet& triplet) {
  const std::int32_t remaining = GetRemainCount();
  if (!ui_->EndXfer(remaining, transferBroken_)) return TWRC_FAILURE;
  transferBroken_ = false;

  // The photo feeder's next picture is announced afresh, once it is in place.
  const bool announced = remaining != 0 && !IsMPFEnabled(triplet.origin);
  // Count has 16 bits: 70000 remaining images are reported as 65535, where a bare cast would give
  // 4464.
  triplet.As<TW_PENDINGXFERS>()->Count = announced ? static_cast<TW_UINT16>(std::min(remaining, 0xFFFF)) : 0;
  // Follows `remaining` and not Count, which is 0 for the photo feeder even while more pictures
  // are to come.
  state_ = remaining != 0 ? kTransferReady : kEnabled;
  if (remaining == 0) {
    if (!ui_->KeepsOpen())
      ui_->PostMessage(MSG_CLOSEDSREQ);
    else if (control_.requestedCount > 1)
      ui_->JobDone();
  }
  return TWRC_SUCCESS;
}

std::int32_t CDSCtl::GetRemainCount() const {
  // With 3 requested and none counted, 2 remain; after a failure 0 - 0 - 1 is raised to 0. In 32
  // bits the unsigned doneCount would turn that -1 into a huge number.
  return static_cast<std::int32_t>(
      std::max<std::int64_t>(0, std::int64_t{control_.requestedCount} - control_.doneCount - 1));
}

bool CDSCtl::IsMPFEnabled(TW_IDENTITY* origin) const {
  const auto current = [&](TW_UINT16 id) {
    TW_CAPABILITY cap{.Cap = id, .ConType = TWON_DONTCARE16};
    TW_ONEVALUE value{};
    if (Forward({origin, DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, &cap}) == TWRC_SUCCESS) {
      const platform::OwnedHandle container(cap.hContainer);
      // A container that is too short leaves `value` at zero, which reads as no feeder, just as a
      // refused query does.
      if (container.Bytes().size() >= sizeof value) std::memcpy(&value, container.Bytes().data(), sizeof value);
    }
    return static_cast<TW_UINT16>(value.Item);
  };
  return current(CAP_FEEDERENABLED) && current(CAP_OLFEEDERTYPE) == kPhotoFeeder;
}

// The timer

void CDSCtl::IdleEventLoopTimerProc() {
  // Declared before `running`, so it is released after it: restoring `inTimer_` still needs the
  // controller, which the host may have closed inside the callback.
  const auto keepAlive = shared_from_this();
  const StValueChanger running(inTimer_, true);
  PollForMessage();
}

// Sending the callback is the last step on every path, since the host may do anything inside it.
void CDSCtl::PollForMessage() {
  TW_UINT16 message = MSG_NULL;
  if (ui_) {
    ui_->GetPendingMessage(&message);
  } else {
    TW_EVENT event{};
    if (IsOwnApplication(application_) &&
        Forward({nullptr, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event}) == TWRC_DSEVENT &&
        event.TWMessage != MSG_NULL) {
      // Returns at once, without touching a member, since the controller may have been shut down
      // by now.
      SendTWAINCallBack(event.TWMessage);
      return;
    }
    Forward({nullptr, DG_CONTROL, DAT_OLPENDINGMESSAGE, MSG_GET, &message});
  }

  // Set before the callback goes out, because the host may ask for DAT_IMAGEINFO from inside it.
  if (message == MSG_XFERREADY) state_ = kTransferReady;
  if (message == MSG_XFERREADY || message == MSG_CLOSEDSREQ)
    SendTWAINCallBack(message);
  else if (ui_)
    ui_->Idle();
}
