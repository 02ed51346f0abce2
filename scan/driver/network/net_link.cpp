#include "scan/driver/network/net_link.h"

namespace PMDD {

bool NetLink::SendControl(std::uint8_t control) {
  switch (control) {
    case kEot: return Check(client_->SendEOT());
    case kFormFeed: return Check(client_->EjectPage());
    case kLoadPaper: return Check(client_->FeedPaper());
    default: return error_.Fail(kPMErrRefused);
  }
}

std::uint32_t NetLink::MalformedReplyError() const { return CErrorHandler::MapOldNetError(net::kWrongLength); }

bool NetLink::Check(bool succeeded) {
  if (succeeded) return true;
  const std::uint32_t word = client_->GetLastError();
  // A client that refuses without a reason of its own still fails.
  return error_.Fail(word == kPMNoError ? kPMErrGeneral : word);
}

}  // namespace PMDD
