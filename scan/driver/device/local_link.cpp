/*
 * Turns each command into short writes and acknowledgement reads on the device, chained with && so
 * that the first step to fail skips the rest.
 */
#include "scan/driver/device/local_link.h"

namespace PMDD {

bool LocalLink::Open() {
  // A device that opens but fails Init is closed again here, and only then is kPMErrDeviceOpen
  // recorded.
  if (!device_->Open()) return false;
  if (device_->Init()) return true;
  device_->Close();
  return error_.Fail(kPMErrDeviceOpen);
}

bool LocalLink::Send(Command command) { return device_->Write(std::array{command.prefix, command.code}); }

bool LocalLink::SendQuestion(Command command, ByteSpan parameters) {
  return Send(command) && CheckAck() && device_->Write(parameters);
}

bool LocalLink::SendWithParameters(Command command, ByteSpan parameters) {
  return SendQuestion(command, parameters) && CheckAck();
}

bool LocalLink::SendControl(std::uint8_t control) { return device_->Write({&control, 1}) && CheckAck(); }

bool LocalLink::SendAck(std::uint8_t answer) {
  return answer == kCan ? SendControl(answer) : device_->Write({&answer, 1});
}

bool LocalLink::CheckAck() {
  // A failed read adds no error word here; a byte other than kAck records kPMErrRefused.
  std::uint8_t answer = 0;
  return device_->Read({&answer, 1}) && (answer == kAck || error_.Fail(kPMErrRefused));
}

}  // namespace PMDD
