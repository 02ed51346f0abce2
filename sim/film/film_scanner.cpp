#include "sim/film/api/film_scanner.h"

#include <utility>

#include "sim/film/core.h"
#include "sim/wire/api/device_model.h"

namespace sim {

using film::Core;

FilmScanner::FilmScanner(const FilmScannerConfig& config)
    : UsbDevice(std::make_unique<Core>(config), config.usbProduct) {}

void FilmScanner::PlaceOnGlass(Page page) {
  const auto core = Lock<Core>();
  core->scene.glass = std::move(page);
  core->scene.glassByFrontLamp.reset();
}

void FilmScanner::PlaceOnGlass(Page byMainLamp, Page byFrontLamp) {
  const auto core = Lock<Core>();
  core->scene.glass = std::move(byMainLamp);
  core->scene.glassByFrontLamp = std::move(byFrontLamp);
}

void FilmScanner::PlaceFilm(Film film) { Lock<Core>()->scene.film = std::move(film); }
void FilmScanner::SetHolder(FilmHolder holder) { Lock<Core>()->scene.holder = holder; }
void FilmScanner::PressButton(std::uint8_t button) { Lock<Core>()->button = button; }

void FilmScanner::WarmUp(int statusRequests) { Lock<Core>()->warmUpRequests = statusRequests; }
void FilmScanner::StayBusy(int statusRequests) { Lock<Core>()->busyRequests = statusRequests; }
void FilmScanner::SoilWhiteStrip(bool soiled) { Lock<Core>()->scene.stripSoiled = soiled; }
void FilmScanner::RaiseFatalError() { Lock<Core>()->fatal = true; }
void FilmScanner::SetFrontEndStatus(std::uint8_t status) { Lock<Core>()->frontEndStatus = status; }

FilmRecord FilmScanner::Recorded() const { return Lock<Core>()->record; }
void FilmScanner::ClearRecord() { Lock<Core>()->record = {}; }
bool FilmScanner::Scanning() const { return Lock<Core>()->Scanning(); }
std::uint32_t FilmScanner::CarriagePosition() const { return Lock<Core>()->Carriage(); }

std::array<std::uint8_t, 256> FilmScanner::ToneTable(int channel) const {
  return Lock<Core>()->registers.toneTables.at(channel);
}

namespace {

void Load(FilmScanner& scanner, const std::vector<Page>& pages) {
  scanner.PlaceOnGlass(pages.front());
  scanner.PlaceFilm({pages.front()});
}

constexpr NamedFault<FilmScanner> kFaults[] = {
    {"warm-up", [](FilmScanner& scanner) { scanner.WarmUp(24); }},
    {"busy", [](FilmScanner& scanner) { scanner.StayBusy(FilmScanner::kForever); }},
    {"mat", [](FilmScanner& scanner) { scanner.SetHolder(FilmHolder::kMat); }},
    {"obstructed", [](FilmScanner& scanner) { scanner.SetHolder(FilmHolder::kObstructed); }},
    {"soiled-strip", [](FilmScanner& scanner) { scanner.SoilWhiteStrip(); }},
};

}  // namespace

Model FilmModel() { return DeviceModel<FilmScanner, Load, kFaults>("film"); }

}  // namespace sim
