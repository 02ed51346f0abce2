/*
 * Answers the DG_CONTROL messages of a TWAIN host and moves the source between states. EntryPoint
 * casts the host's data by DAT and passes it to a handler. Most handlers return a condition for
 * Conclude to store and turn into a return code; the others set condition_ themselves, and
 * DAT_STATUS reads it later. The usual order is MSG_OPENDS, MSG_ENABLEDS, event polling,
 * MSG_ENDXFER after each image, MSG_DISABLEDS, MSG_CLOSEDS. pendingMessage_ is a single slot
 * towards the host: enabling, ending an image and engine errors fill it, and DAT_EVENT or
 * DAT_OLPENDINGMESSAGE takes from it.
 */
#include "scan/twain/triplets/ctrl_triplet.h"

#include "imaging/api/pixels.h"
#include "scan/twain/triplets/errors.h"

namespace {

// Count is an unsigned 16-bit field, so this is TWAIN's -1: more images are pending, their number
// unknown.
constexpr TW_UINT16 kAtLeastOneMore = 0xFFFF;

void SetTerminated(TW_STR32& field, std::string_view text) {
  // The copy does not check the size of its target, so String32 must not be longer than TW_STR32.
  std::ranges::copy(TerminatedString<String32>(text), field);
}

}  // namespace

CCtrlTriplet::CCtrlTriplet() {
  // Members not named here start at zero, Id among them; OpenDS takes Id over from the identity
  // that the host passes.
  identity_ = {.Version = {1, 0, TWLG_USA, TWCY_USA},
               .ProtocolMajor = 1,
               .ProtocolMinor = 9,
               .SupportedGroups = DG_CONTROL | DG_IMAGE};
  SetTerminated(identity_.Version.Info, "Version 1.00");
  SetTerminated(identity_.Manufacturer, "OLVEX");
  SetTerminated(identity_.ProductFamily, "OLVEX Flatbed Scanner");
  SetTerminated(identity_.ProductName, "OLVEX TWAIN Driver21");
}

// The casts do not look at data, so each handler tests its own pointer before using it. Handlers
// that need more than plain success or failure, such as TWRC_NOTDSEVENT or TWRC_CANCEL, return the
// code directly instead of going through Conclude.
TW_UINT16 CCtrlTriplet::EntryPoint(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
  if (dg != DG_CONTROL) return TWRC_FAILURE;
  switch (dat) {
    case DAT_CAPABILITY: return CapabilityMsg(msg, static_cast<TW_CAPABILITY*>(data));
    case DAT_EVENT:
    case DAT_OLEVENT: return EventMsg(msg, static_cast<TW_EVENT*>(data));
    case DAT_IDENTITY: return Conclude(IdentityMsg(origin, msg, static_cast<TW_IDENTITY*>(data)));
    case DAT_PENDINGXFERS: return PendingXferMsg(msg, static_cast<TW_PENDINGXFERS*>(data));
    case DAT_SETUPMEMXFER: return Conclude(SetupMemXferMsg(msg, static_cast<TW_SETUPMEMXFER*>(data)));
    case DAT_STATUS: return StatusMsg(msg, static_cast<TW_STATUS*>(data));
    case DAT_USERINTERFACE: return Conclude(UserInterfaceMsg(msg, static_cast<TW_USERINTERFACE*>(data)));
    case DAT_XFERGROUP: return Conclude(XferGroupMsg(msg, static_cast<TW_UINT32*>(data)));
    case DAT_OLHARDWAREINFO: return Conclude(HardwareInfoMsg(msg, static_cast<TWOL_HARDWAREINFO*>(data)));
    case DAT_OLPENDINGMESSAGE: {
      // The shell's timer asks at any moment, also between a host's failed triplet and its DAT_STATUS.
      const Condition failed = PendingMessageMsg(static_cast<TW_UINT16*>(data));
      return failed ? Conclude(failed) : TWRC_SUCCESS;
    }
    default: return Conclude(TWCC_BADPROTOCOL);
  }
}

TW_UINT16 CCtrlTriplet::StatusMsg(TW_UINT16 msg, TW_STATUS* status) {
  if (msg != MSG_GET) return Conclude(TWCC_BADPROTOCOL);
  // Without a target the condition is kept, so the host can still ask for it again.
  if (!status) return TWRC_FAILURE;
  status->ConditionCode = condition_;
  // Reading uses the condition up: a second DAT_STATUS in a row answers TWCC_SUCCESS.
  return Conclude(TWCC_SUCCESS);
}

// In state 7, kScFeederEmpty gives TWRC_CANCEL with TWCC_SUCCESS and leaves no message, while
// kScNetClosed gives TWRC_FAILURE with TWCC_CHECKDEVICEONLINE and leaves MSG_CLOSEDSREQ. In any
// other state a recoverable error is a TWRC_FAILURE too.
TW_UINT16 CCtrlTriplet::DetermineReturnCode() {
  const ScErrCode error = GetLastError();
  condition_ = ConvertErrorCodeToConditionCode(error);
  if (IsDeviceError(error)) {
    // The capture is only forgotten, not released, so ReleaseCapture sends nothing over the
    // doubtful connection.
    captured_ = false;
    afterDeviceError_ = true;
  }
  pendingMessage_ = IsRecoverable(error) ? MSG_NULL : MSG_CLOSEDSREQ;
  return IsRecoverable(error) && state_ == TwainState::kTransferring ? TWRC_CANCEL : TWRC_FAILURE;
}

// Opening and closing

Condition CCtrlTriplet::IdentityMsg(TW_IDENTITY* origin, TW_UINT16 msg, TW_IDENTITY* identity) {
  switch (msg) {
    case MSG_GET:
      if (!identity) return TWCC_BADVALUE;
      *identity = identity_;
      return TWCC_SUCCESS;
    case MSG_OPENDS: return origin && identity ? OpenDS(*origin, *identity) : TWCC_BADVALUE;
    case MSG_CLOSEDS: return CloseDS();
    default: return TWCC_BADPROTOCOL;
  }
}

// SetRegInfo must have come first, as reg_ chooses the model. state_ changes only at the very end,
// so after any failure the source is still kLoaded and the host may try MSG_OPENDS again.
Condition CCtrlTriplet::OpenDS(const TW_IDENTITY& origin, const TW_IDENTITY& source) {
  if (state_ != TwainState::kLoaded) return TWCC_OPERATIONERROR;
  captured_ = afterDeviceError_ = false;
  if (!LoadScanImg() || !Initialize(reg_.Get()) || !OpenScanner()) return TWCC_BUMMER;
  // The capabilities are built from hardware_, so this has to follow OpenScanner; from here on a
  // failure must close the scanner again.
  if (!caps_.Init(hardware_, *this)) {
    CloseScanner(false);
    return TWCC_BUMMER;
  }
  identity_.Id = source.Id;
  ownApplication_ = IsOwnApplication(origin);
  state_ = TwainState::kOpen;
  return TWCC_SUCCESS;
}

Condition CCtrlTriplet::CloseDS() {
  if (state_ == TwainState::kLoaded) return TWCC_SEQERROR;
  AbortScan(true);
  // The flag that DetermineReturnCode raised goes along here; OpenDS clears it, and captured_, for
  // the next session.
  CloseScanner(afterDeviceError_);
  jobUnderWay_ = false;
  newImage_ = true;
  // A message left in the slot would otherwise reach the next session with its first DAT_EVENT.
  pendingMessage_ = MSG_NULL;
  state_ = TwainState::kLoaded;
  return TWCC_SUCCESS;
}

// Capabilities

TW_UINT16 CCtrlTriplet::CapabilityMsg(TW_UINT16 msg, TW_CAPABILITY* cap) {
  if (!cap) {
    condition_ = TWCC_SUCCESS;
    return TWRC_FAILURE;
  }
  if (state_ == TwainState::kLoaded) return Conclude(TWCC_SEQERROR);
  // A nonzero answer from GetCapQuerySupport means failure.
  if (msg == MSG_QUERYSUPPORT) return Conclude(caps_.GetCapQuerySupport(*cap) ? TWCC_CAPBADOPERATION : TWCC_SUCCESS);

  const TW_UINT16 result = Conclude(caps_.ControlCapability(msg, *cap));
  // A return code that the capability set has recorded outranks the one from Conclude, which knows
  // only success and failure; condition_ keeps the condition either way.
  return caps_.GetCapabilityReturnCode() ? caps_.GetCapabilityReturnCode() : result;
}

// The feeder is looked at first, so it wins over any film setting. The option is written before
// the length check can fail, which lets a caller use it despite the error.
Condition CCtrlTriplet::GetOptionTypeFromCap(OptionType& option) const {
  if (caps_.Flag(CAP_FEEDERENABLED)) {
    option = caps_.Flag(CAP_DUPLEXENABLED) ? OptionType::kFeederDuplex : OptionType::kFeeder;
    // Compared as the capability stores it, or a limit such as 11.7 could exceed itself.
    const float limit = twain::ToFloat(twain::ToFix32(caps_.DuplexLengthLimit()));
    // A dwDuplexLengthLimit of 0 switches the check off, and a page exactly as long as the limit
    // still passes.
    if (option == OptionType::kFeederDuplex && hardware_.dwDuplexLengthLimit != 0 &&
        caps_.Real(ICAP_PHYSICALHEIGHT) > limit)
      return TWCC_CAPSEQERROR;
  } else if (!caps_.IsTransmissive()) {
    option = OptionType::kFlatbed;
  } else if (caps_.Flag(CAP_OLAFLENABLED) && caps_.Number(CAP_OLAFLFILMTYPE) == 0) {
    option = OptionType::kFilmLoader;
  } else {
    const bool lidArea = caps_.Number(CAP_OLTPUTYPE) == kTpuLid && caps_.Number(CAP_OLLIDFILMTYPE) == 1;
    option = lidArea ? OptionType::kFilmLidArea : OptionType::kFilm;
  }
  return TWCC_SUCCESS;
}

Condition CCtrlTriplet::HardwareInfoMsg(TW_UINT16 msg, TWOL_HARDWAREINFO* info) const {
  if (msg != MSG_GET) return TWCC_BADPROTOCOL;
  if (!info) return TWCC_BUMMER;
  CopyHardwareInfo(hardware_, *info);
  return TWCC_SUCCESS;
}

// Enabling and disabling

Condition CCtrlTriplet::UserInterfaceMsg(TW_UINT16 msg, const TW_USERINTERFACE* ui) {
  if (msg != MSG_ENABLEDS && msg != MSG_DISABLEDS) return TWCC_BADPROTOCOL;
  if (state_ == TwainState::kLoaded) return TWCC_SEQERROR;
  // Only enabling needs the structure; MSG_DISABLEDS works with a null pointer.
  if (msg == MSG_ENABLEDS) return ui ? EnableDS() : TWCC_BUMMER;
  DisableDS();
  return TWCC_SUCCESS;
}

Condition CCtrlTriplet::EnableDS() {
  // A host may enable again without disabling first, so a job still running is ended before the
  // new one.
  AbandonJob();
  // With CAP_OLCAPTURESCANNER on, nothing is requested and captured_ stays as it is.
  if (!caps_.Flag(CAP_OLCAPTURESCANNER) && !captured_) {
    if (const Condition failed = caps_.RequestsToCaptureScanner(true, GetWindowHandle())) {
      // Called for its effect on pendingMessage_ and captured_. The condition it stores is
      // replaced when EntryPoint concludes with failed.
      DetermineReturnCode();
      return failed;
    }
    captured_ = true;
  }

  nextFeederPage_ = false;
  if (const Condition failed = caps_.ZudScanArea(frame_, GetWindowHandle())) {
    // This goes before ReleaseCapture because a device error clears captured_ here, and the
    // release then has nothing to send.
    DetermineReturnCode();
    ReleaseCapture();
    return failed;
  }

  remainingTransfers_ = caps_.Current<TW_INT16>(CAP_XFERCOUNT);
  pageCount_ = 1;
  // The image is announced at once, but the state becomes kTransferReady only when DoProcessEvent
  // hands this message over.
  pendingMessage_ = MSG_XFERREADY;
  state_ = TwainState::kEnabled;
  return TWCC_SUCCESS;
}

void CCtrlTriplet::DisableDS() {
  AbandonJob();
  pageCount_ = 0;
  remainingTransfers_ = -1;
  // Only the announcement of an image is withdrawn; a waiting MSG_CLOSEDSREQ still has to reach
  // the host.
  if (pendingMessage_ == MSG_XFERREADY) pendingMessage_ = MSG_NULL;
  state_ = TwainState::kOpen;
}

void CCtrlTriplet::ReleaseCapture() {
  if (!captured_ || caps_.Flag(CAP_OLCAPTURESCANNER)) return;
  caps_.RequestsToCaptureScanner(false, GetWindowHandle());
  // Both EndXfer and the frame handling after it can ask for the release; clearing the flag turns
  // the second call into a no-op.
  captured_ = false;
}

void CCtrlTriplet::AbandonJob() {
  newImage_ = true;
  // The flag falls before the engine is called, so a job is abandoned once however often this
  // runs. EnableDS, DisableDS and ResetXfers can therefore call it without asking whether there is
  // a job.
  if (!std::exchange(jobUnderWay_, false)) return;

  // The abort stops the scanner; only the end of the transfer frees the engine's bands and closes its window.
  TW_UINT16 pending = 0;
  // The error is fetched and dropped, as giving up a job reports no failure to the host.
  if (!AbortScan(false) || !EndXferHandling(&pending, false, false)) GetLastError();
}

// Events

TW_UINT16 CCtrlTriplet::EventMsg(TW_UINT16 msg, TW_EVENT* event) {
  if (msg != MSG_PROCESSEVENT && msg != MSG_OLPROCESSEVENT) {
    condition_ = TWCC_BADPROTOCOL;
    return TWRC_NOTDSEVENT;
  }
  const TW_UINT16 result = event ? DoProcessEvent(*event) : TWRC_FAILURE;
  // A null event fails with TWCC_SUCCESS, a failure in the engine with TWCC_BADDEST.
  condition_ = event && result == TWRC_FAILURE ? TWCC_BADDEST : TWCC_SUCCESS;
  return result;
}

TW_UINT16 CCtrlTriplet::DoProcessEvent(TW_EVENT& event) {
  if (pendingMessage_ == MSG_XFERREADY) {
    state_ = TwainState::kTransferReady;
  } else if (state_ == TwainState::kTransferReady) {
    // While an announced image waits to be fetched, the scanner is not polled, and a waiting
    // MSG_CLOSEDSREQ stays in the slot until the state changes.
    return TWRC_DSEVENT;
  }
  if (pendingMessage_ != MSG_NULL) {
    event.TWMessage = std::exchange(pendingMessage_, MSG_NULL);
    return TWRC_DSEVENT;
  }

  if (event.TWMessage == MSG_NULL) return PollScanner(event);
  // The right-hand call runs only for MSG_OLKEEPCONNECTION; when it succeeds there is nothing to
  // tell the host.
  if (event.TWMessage != MSG_OLKEEPCONNECTION || ControlScanner(kControlKeepConnection, nullptr))
    return TWRC_NOTDSEVENT;
  if (GetLastError() != kScConnectionLost) return TWRC_FAILURE;
  // The request goes into the slot, not into this event, so the next DAT_EVENT delivers it.
  pendingMessage_ = MSG_CLOSEDSREQ;
  return TWRC_DSEVENT;
}

TW_UINT16 CCtrlTriplet::PollScanner(TW_EVENT& event) {
  ScErrCode happened{};
  if (!GetEvent(&happened)) return TWRC_FAILURE;
  switch (happened) {
    case kScNoEvent:
    case kScCancelled: return TWRC_NOTDSEVENT;
    case kScStartButton: event.TWMessage = MSG_OLDEVICEEVENT1; break;
    case kScSecondButton: event.TWMessage = MSG_OLDEVICEEVENT2; break;
    // Whatever else the engine reports, kScSessionEnded for one, becomes a request to close the
    // source.
    default: event.TWMessage = MSG_CLOSEDSREQ;
  }
  return TWRC_DSEVENT;
}

// While the maker's interface is up, the two messages that concern it stay until DAT_EVENT takes them.
Condition CCtrlTriplet::PendingMessageMsg(TW_UINT16* message) {
  if (!message) return TWCC_BADVALUE;
  *message = pendingMessage_;
  // MSG_XFERREADY has to survive this reading because DoProcessEvent moves the state to
  // kTransferReady only if it finds the message in the slot.
  const bool stays = pendingMessage_ == MSG_XFERREADY || pendingMessage_ == MSG_CLOSEDSREQ;
  if (!stays || state_ == TwainState::kLoaded || !caps_.Flag(CAP_OLUSERINTERFACE)) pendingMessage_ = MSG_NULL;
  return TWCC_SUCCESS;
}

// Around transfers

Condition CCtrlTriplet::XferGroupMsg(TW_UINT16 msg, TW_UINT32* group) const {
  if (msg != MSG_GET) return TWCC_BADPROTOCOL;
  if (!IsOpenAndIdle()) return TWCC_SEQERROR;
  if (!group) return TWCC_BADVALUE;
  *group = DG_IMAGE;
  return TWCC_SUCCESS;
}

Condition CCtrlTriplet::SetupMemXferMsg(TW_UINT16 msg, TW_SETUPMEMXFER* setup) {
  constexpr std::int64_t kLargestPreferred = 512 * 1024;
  if (!IsOpenAndIdle()) return TWCC_SEQERROR;
  if (msg != MSG_GET) return TWCC_BADPROTOCOL;
  if (!setup) return TWCC_BUMMER;

  // Before an image is set up, the answer is for the widest one that a scanner of the family delivers.
  std::int64_t rowBytes = 3 * 14360, maxRows = 9840, preferredRows = 255;
  if (state_ != TwainState::kOpen) {
    if (const Condition failed = BuildImageInfo()) return failed;
    rowBytes = imaging::RowBytes(imageInfo_.ImageWidth, imageInfo_.BitsPerPixel);
    maxRows = preferredRows = std::clamp(imageInfo_.ImageLength, 0, 85);
  }
  // Before set-up a row has 43,080 bytes and 255 rows exceed 512 KiB, so 524,288 / 43,080 gives 12
  // rows, or 516,960 bytes. A row that is itself larger than the limit still yields one row.
  if (rowBytes * preferredRows > kLargestPreferred)
    preferredRows = std::max<std::int64_t>(1, kLargestPreferred / rowBytes);

  const auto bytes = [&](std::int64_t rows) {
    // The product is formed in 64 bits and capped, so a huge image cannot wrap round to a small
    // size.
    return static_cast<TW_UINT32>(std::min<std::int64_t>(rowBytes * rows, UINT32_MAX));
  };
  *setup = {bytes(1), bytes(maxRows), bytes(preferredRows)};
  return TWCC_SUCCESS;
}

TW_UINT16 CCtrlTriplet::PendingXferMsg(TW_UINT16 msg, TW_PENDINGXFERS* pending) {
  Condition condition = TWCC_SUCCESS;
  if (msg != MSG_GET && msg != MSG_ENDXFER && msg != MSG_RESET)
    condition = TWCC_BADPROTOCOL;
  else if (state_ == TwainState::kLoaded)
    condition = TWCC_SEQERROR;
  else if (!pending)
    condition = TWCC_BADVALUE;
  else if (msg == MSG_GET)
    pending->Count = state_ == TwainState::kTransferReady ? kAtLeastOneMore : 0;
  else
    condition = msg == MSG_ENDXFER ? EndXfer(*pending) : ResetXfers(*pending);

  // A null pending has always set condition by now, so the right-hand side never reads through it.
  if (condition || pending->Count == 0) nextFeederPage_ = false;
  // This must precede the jobCutShort_ test below, since Conclude would overwrite the condition
  // set there.
  const TW_UINT16 result = Conclude(condition);

  // The image did end well, so the triplet succeeds; DAT_STATUS tells a jam behind it from an empty feeder.
  if (std::exchange(jobCutShort_, false)) condition_ = TWCC_OPERATIONERROR;
  return result;
}

Condition CCtrlTriplet::EndXfer(TW_PENDINGXFERS& pending) {
  OptionType option{};
  if (const Condition failed = GetOptionTypeFromCap(option)) return failed;
  if (state_ == TwainState::kOpen) return TWCC_SEQERROR;
  const bool feeder = IsFeeder(option);

  // With automatic layout, a page of which the host never learnt the size ends the job.
  if (feeder && caps_.Flag(CAP_OLAUTOLAYOUT) && !imageInfoDelivered_) {
    AbandonJob();
    pending.Count = 0;
    state_ = TwainState::kEnabled;
    return TWCC_SUCCESS;
  }

  imageInfoDelivered_ = false;
  newImage_ = true;
  // With a count of 2, the first page leaves 1 and the second reaches 0 and is the last wanted. A
  // count of -1 is never touched, and off the feeder nothing is counted.
  const bool lastWanted = feeder && remainingTransfers_ > 0 && --remainingTransfers_ == 0;
  pending.Count = 0;
  const bool moreWanted = !lastWanted || caps_.Flag(CAP_OLUSERINTERFACE);
  // The engine writes the number of pending images into Count; the error is fetched only if the
  // call failed.
  const ScErrCode error = EndXferHandling(&pending.Count, !FeedsByHand(), moreWanted) ? kScOk : GetLastError();
  if (error == kScSessionEnded) pendingMessage_ = MSG_CLOSEDSREQ;
  jobCutShort_ = error != kScOk && error != kScEndOfPage && error != kScCancelled;

  const bool aborted = GetAbort();
  if (aborted) pending.Count = 0;
  // Between feeder pages the scanner stays captured; it is let go after the last page or an abort.
  if (aborted || (feeder && pending.Count == 0)) ReleaseCapture();

  jobUnderWay_ = pending.Count != 0;
  state_ = jobUnderWay_ ? TwainState::kTransferReady : TwainState::kEnabled;
  if (jobUnderWay_) {
    nextFeederPage_ = feeder;
    pendingMessage_ = ownApplication_ ? MSG_NULL : MSG_XFERREADY;  // ScanStation asks for the next image by itself.
    // The count stops at 32,767 instead of overflowing.
    if (pageCount_ < INT16_MAX) ++pageCount_;
  }
  return TWCC_SUCCESS;
}

Condition CCtrlTriplet::ResetXfers(TW_PENDINGXFERS& pending) {
  OptionType option{};
  if (const Condition failed = GetOptionTypeFromCap(option)) return failed;

  // AbandonJob aborts only a job under way, so a nonzero Count from the host without such a job
  // gets its abort here.
  if (pending.Count != 0 && !jobUnderWay_) AbortScan(false);
  AbandonJob();
  if (IsFeeder(option)) ReleaseCapture();
  pending.Count = 0;
  if (pendingMessage_ == MSG_XFERREADY) pendingMessage_ = MSG_NULL;
  // States 6 and 7 fall back to 5, while a source that is merely open stays at 4.
  state_ = std::min(state_, TwainState::kEnabled);
  return TWCC_SUCCESS;
}
