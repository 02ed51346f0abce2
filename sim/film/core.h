// The film scanner's firmware: two-byte commands that set registers, move the carriages and start passes.
#pragma once

#include <map>
#include <optional>

#include "sim/film/pass.h"
#include "sim/wire/api/device_core.h"

namespace sim::film {

class Core : public StreamCore {
 public:
  explicit Core(const FilmScannerConfig& config);

  bool SendingImage() const override { return pass_ && pass_->Summary().picture; }
  void Interrupt() override;
  void PowerUp() override;

  bool Scanning() const { return pass_.has_value(); }
  std::uint32_t Carriage() const { return carriage_; }

  Scene scene;
  Registers registers;
  FilmRecord record;
  std::uint8_t button = 0;
  std::uint8_t frontEndStatus = 0;
  int warmUpRequests = 0, busyRequests = 0;
  bool fatal = false;
  bool filmUnitFault = false;  // reported by the host with the film unit's fatal codes; ESC 40 clears it

  std::uint8_t FrontEndStatus() const;

 private:
  struct Command;
  enum class Motor : std::uint8_t { kCarriage = 0, kFilmLamp = 2, kBoth = 3 };

  static const Command* Find(ByteSpan bytes);
  void Execute(ByteSpan bytes) override;
  void ContinueImage(Bytes& piece) override;
  void Answer(bool accepted);

  // Reports.
  void SendStatus(ByteSpan);
  void SendIdentity(ByteSpan);
  void SendLampStatus(ByteSpan);
  void SendFrontEnd(ByteSpan);
  void SendExposures(ByteSpan);
  void SendPositions(ByteSpan);
  void SendRegister(ByteSpan address);
  void SendOrigin(ByteSpan unit);
  void SendDetectionImage(ByteSpan selector);
  void SendPreviewShading(ByteSpan selector);

  // Memories.
  void LoadFirmware(ByteSpan length);
  void ReadMemory(ByteSpan descriptor);
  void WriteMemory(ByteSpan descriptor);
  bool Store(std::uint8_t space, std::uint32_t address, ByteSpan bytes);
  std::span<std::uint8_t> ToneTableAt(std::uint8_t space, std::uint32_t address, std::size_t length);

  // Motors and passes.
  void Initialize();
  void SelectMotor(ByteSpan motor);
  void Move(std::int64_t steps);
  void GoHome();
  void Start(bool preview);
  void EndPass();

  bool firmwareLoaded_ = false, firmwareRunning_ = false;
  Motor motor_ = Motor::kCarriage;
  std::uint32_t carriage_ = 0, filmLamp_ = 0;
  std::optional<Pass> pass_;

  // Kept for the host, which reads them back.
  Bytes parameters_, filmOrigin_, filmPosition_, rowDistances_, serviceByte_;
  std::map<std::uint16_t, Bytes> counters_;
  std::map<std::uint32_t, std::uint8_t> serviceMemory_;
};

}  // namespace sim::film
