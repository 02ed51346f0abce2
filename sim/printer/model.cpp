/*
 * Defines the two printer models, a plain one and one in packet mode. A model carries its fault
 * names and a factory that builds a Printer. Printer holds one RemotePrinter and lets USB, and TCP
 * too when a listen address is given, carry its bytes, so both wires share one record and one
 * fault setting.
 */
#include <stdexcept>
#include <utility>

#include "sim/printer/api/plugged_printer.h"
#include "sim/printer/api/printer_model.h"
#include "sim/printer/api/printer_server.h"

namespace sim {
namespace {

// Read twice: Printer looks up the chosen fault here, and MakeModel lists the names for the model,
// so one entry serves both.
constexpr std::pair<std::string_view, PrinterFault> kFaults[] = {
    {"silent", PrinterFault::kSilent},
    {"busy", PrinterFault::kBusy},
    {"refuse-na", PrinterFault::kRefuseNA},
    {"refuse-busy", PrinterFault::kRefuseBusy},
    {"short", PrinterFault::kShort},
    {"overlong", PrinterFault::kOverlong},
    {"wrong-header", PrinterFault::kWrongHeader},
    {"record-past-body", PrinterFault::kRecordPastBody},
    {"unplug", PrinterFault::kUnplug},
    {"endless", PrinterFault::kEndless},
};

// "ADDRESS[:PORT]", with an IPv6 address in brackets when a port follows.
std::pair<std::string, std::uint16_t> Endpoint(const std::string& listen) {
  std::string address = listen;
  std::uint16_t port = PrinterServer::kDefaultPort;
  const std::size_t colon = listen.rfind(':');
  const bool bracketed = listen.starts_with('[');
  if (colon != std::string::npos && (bracketed ? listen.find(']') < colon : listen.find(':') == colon)) {
    port = static_cast<std::uint16_t>(std::stoul(listen.substr(colon + 1)));
    address = listen.substr(0, colon);
  }
  if (bracketed && address.ends_with(']')) address = address.substr(1, address.size() - 2);
  return {address, port};
}

class Printer : public Simulation {
 public:
  Printer(const ModelOptions& options, bool packetMode)
      : printer_(Record(packetMode)), plugged_(printer_, {.packetMode = packetMode}) {
    if (!options.mac.empty()) throw std::runtime_error("a printer model takes no --mac");
    for (const auto& [name, fault] : kFaults) {
      // Set through the plugged printer, because a busy fault must also claim the USB interface.
      if (options.fault == name) plugged_.SetFaults({.fault = fault});
    }
    if (!options.listen.empty()) {
      const auto [address, port] = Endpoint(options.listen);
      server_ = std::make_unique<PrinterServer>(printer_, address, port);
    }
  }

 private:
  static PrinterRecord Record(bool packetMode) {
    PrinterRecord record;
    if (packetMode) record.deviceId = "MFG:OLVEX;CMD:D4,OJL,OLXPDL;MDL:Sim Printer D4;CLS:PRINTER;DES:Sim Printer D4;";
    return record;
  }

  // Declared first so that it outlives the two carriers below, which hold references to it.
  RemotePrinter printer_;
  PluggedPrinter plugged_;
  std::unique_ptr<PrinterServer> server_;
};

Model MakeModel(std::string_view name, bool packetMode) {
  // The factory is a plain function pointer, so its lambdas capture nothing and each spells out
  // its own mode.
  Model model{name,
              {},
              packetMode
              ? +[](const ModelOptions& options)
                    -> std::unique_ptr<Simulation> { return std::make_unique<Printer>(options, true); }
              : +[](const ModelOptions& options)
                    -> std::unique_ptr<Simulation> { return std::make_unique<Printer>(options, false); },
              true};
  for (const auto& fault : kFaults) model.faults.push_back(fault.first);
  return model;
}

}  // namespace

Model PrinterModel() { return MakeModel("printer", false); }
Model PrinterD4Model() { return MakeModel("printer-d4", true); }

}  // namespace sim
