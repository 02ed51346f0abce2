/*
 * Builds a command set whose device is a pair of callbacks, so that a test decides what the
 * scanner answers. ScriptedModel compiles its description to a file and reads it back, and Connect
 * joins that description, a LocalLink and the scripted device. The device, the link and the
 * command set share the model's one error handler.
 */
#include "scan/driver/testing/api/scripted_scanner.h"

#include <stdexcept>

#include "scan/driver/device/local_link.h"
#include "scan/driver/pmdd.h"
#include "scan/shared/compiler/api/compiler.h"
#include "tests/support/api/folders.h"

namespace test {
namespace {

constexpr char kDescription[] = R"(
    wVersion = 1329  wCommandType = 1
    dwOpticalResolutionX = 600  dwOpticalResolutionY = 600  dwMaxResolution = 1200
    PreviewBWRGB[0] = 30 59 11
    WaitTime = 0 0 0; 0 0 0; 0 0 0; 0 0 0; 0 0 0
)";

class ScriptedDevice : public PMDD::IDevice {
 public:
  ScriptedDevice(Script script, CErrorHandler& error) : script_(std::move(script)), error_(error) {}

  bool Open() override { return true; }
  bool Init() override { return true; }
  void Close() override {}
  // A script that returns false becomes kPMErrRead, the only error that this device raises itself.
  bool Read(std::span<std::uint8_t> bytes) override { return script_.read(bytes) || error_.Fail(kPMErrRead); }
  bool Write(platform::ByteSpan bytes) override {
    script_.write(bytes);
    return true;
  }
  std::int16_t GetInterfaceType() override { return kHwInterfaceUsb; }

 private:
  Script script_;
  CErrorHandler& error_;
};

}  // namespace

Script Replaying(platform::ByteSpan replies) {
  // The reader lives in the lambda, which is mutable so that the position carries over: with 6
  // bytes of replies, reads of 4 and 2 succeed and a further byte fails.
  return {[in = platform::ByteReader(replies)](std::span<std::uint8_t> bytes) mutable {
    in.CopyTo(bytes);
    return !in.Overran();
  }};
}

ScriptedModel::ScriptedModel(std::string_view overrides) {
  const std::string path = Home() / "description";
  const OSErr saved = platform::SaveFile(path, hrd::CompileDescription(kDescription + std::string(overrides)));
  file_ = *platform::FSSpecFromPosixPath(path);
  if (saved != platform::kNoErr || !description_.ReadFile(true)) throw std::runtime_error("no description");
}

std::unique_ptr<PMDD::GeneralCmd> ScriptedModel::Connect(Script script) {
  // An error left by an earlier connection must not show up in the new one.
  error_.ResetError();
  auto device = std::make_unique<ScriptedDevice>(std::move(script), error_);
  return PMDD::CreateCommandSet({description_.info, description_, 0, error_},
                                std::make_unique<PMDD::LocalLink>(std::move(device), error_));
}

}  // namespace test
