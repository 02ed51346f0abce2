// A command set without bundles or a bus, for replies that no well-behaved simulator would give. Link
// driver_script_support.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "scan/driver/commands/general_cmd.h"
#include "scan/driver/protocol/protocol.h"
#include "scan/shared/api/file_io_hrd.h"

namespace test {

// The scanner's end of the cable.
struct Script {
  std::function<bool(std::span<std::uint8_t>)> read;
  std::function<void(platform::ByteSpan)> write = [](platform::ByteSpan) {};
};

// Answers every read from `replies`, which must outlive the script, and fails when they run out.
Script Replaying(platform::ByteSpan replies);

// A small model without waits, to which `overrides` are applied.
class ScriptedModel {
 public:
  explicit ScriptedModel(std::string_view overrides = "");

  // The model must outlive the command set.
  std::unique_ptr<PMDD::GeneralCmd> Connect(Script script);

 private:
  FSSpec file_{};
  CFileIoHRD description_{&file_};
  CErrorHandler error_;
};

}  // namespace test
