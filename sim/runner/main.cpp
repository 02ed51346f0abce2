// olvex-sim: runs a command with a simulated device plugged in.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <limits>
#include <system_error>

#include "companions/datasource/models/api/table.h"
#include "platform/usb/api/emulation.h"
#include "sim/runner/command.h"
#include "sim/runner/own_network.h"

namespace sim {
namespace {

// As env and timeout have them, apart from what the command itself may answer.
constexpr int kOwnFailure = 125;
// The command could not be started for a reason other than a missing file, such as a file without
// permission to execute.
constexpr int kCannotRun = 126;
constexpr int kNotFound = 127;

// Every device of the table of models.
std::vector<Model> Models() {
  std::vector<Model> models;
  for (const models::Row& row : models::kTable) models.push_back(row.model());
  return models;
}

// Declare binds the options to these fields, so the object must live until parsing is over. An
// empty string, false or a zero count means that the option was not given, and OptionsFor relies
// on that to tell which options were used.
struct Arguments {
  std::string model;
  std::vector<std::string> pageFiles;
  std::uint32_t pageDpi = 300;
  std::string fault;
  std::string listen;
  std::string mac;
  bool discoverable = false;
  std::string interfaceFirmware;
  std::string product;
  std::string serial;
  std::string firmware;
  // Zero can stand for "not given" because the option itself accepts nothing below 1.
  int faultReplies = 0;
  std::string errorFactor;
  bool toneTables = false;
  // Filled by main from what follows the dashes, never by the parser.
  std::vector<std::string> command;
};

// Only declares: the fields are written when main parses. What can be checked from one option
// alone is checked here; rules that depend on the model or on several options are left to
// OptionsFor.
void Declare(CLI::App& app, Arguments& arguments, const std::vector<Model>& models) {
  std::vector<std::string> names;
  std::string faults =
      "The command follows the options: olvex-sim --model office -- olvex-scan --list\n"
      "A command named without a folder is looked for on PATH: put the installation's bin there, or give its path.\n"
      "\nFaults:";
  // One pass gathers the names that --model accepts and the list of faults for the end of the
  // help, so a model added to the table appears in both.
  for (const Model& model : models) {
    faults += "\n  " + names.emplace_back(model.name) + ":";
    for (const std::string_view fault : model.faults) faults.append(" ").append(fault);
  }
  app.add_option("--model", arguments.model, "The device")->required()->check(CLI::IsMember(names));
  // Without allow_extra_args(false) an option that fills a vector would go on taking the words
  // after its first file; this way each file needs a --page of its own.
  app.add_option("--page", arguments.pageFiles, "A PNG or PNM file to scan; repeat it for more [two test charts]")
      ->type_name("FILE")
      ->allow_extra_args(false);
  app.add_option("--page-dpi", arguments.pageDpi, "The resolution of the pages [300]")->check(CLI::Range(1, 9600));
  app.add_option("--fault", arguments.fault, "What is to go wrong")->type_name("NAME");
  app.add_option(
         "--listen", arguments.listen,
         "A network model's address, [IPV6]:PORT for IPv6; port 1865 unless given. The user's settings are "
         "then left alone [a free port on 127.0.0.2, which the settings name]. A printer listens on TCP only with "
         "it, on port 9100 unless given")
      ->type_name("ADDRESS[:PORT]");
  app.add_option("--mac", arguments.mac, "The MAC address, twelve hex digits, that a network model answers probes with")
      ->type_name("DIGITS");
  app.add_flag("--discoverable", arguments.discoverable,
               "A network model that --listen puts on an IPv4 address answers the network search and SNMP there too");
  // A validator returns its complaint, and an empty one accepts the value. Since an empty value is
  // refused, an empty field still means that the option was absent. The limit counts bytes, not
  // characters: 255 pass, 256 do not.
  const auto text = CLI::Validator(
      [](const std::string& value) { return value.empty() || value.size() > 255 ? "1 to 255 bytes" : ""; }, "TEXT");
  app.add_option("--interface-firmware", arguments.interfaceFirmware,
                 "The firmware version that a discoverable scanner's network interface tells over SNMP [1.00]")
      ->type_name("VERSION")
      ->check(text);
  app.add_option("--product", arguments.product, "The product name of the scanner's information block [its model's]")
      ->type_name("NAME")
      ->check(text);
  app.add_option("--serial", arguments.serial, "The serial number of the scanner's information block [SIM0000001]")
      ->type_name("TEXT")
      ->check(text);
  app.add_option("--firmware", arguments.firmware, "The firmware version of the scanner's information block [1.00]")
      ->type_name("VERSION")
      ->check(text);
  app.add_option("--fault-replies", arguments.faultReplies,
                 "How many replies to the scanner's inquiry a token- fault strikes [all of them]")
      ->type_name("N")
      ->check(CLI::Range(1, std::numeric_limits<int>::max()));
  app.add_option("--error-factor", arguments.errorFactor,
                 "The error factor that token-error reports, up to four characters, padded with spaces [LOCK]")
      ->type_name("CODE")
      ->check(CLI::Validator(
          [](const std::string& value) { return value.empty() || value.size() > 4 ? "1 to 4 characters" : ""; },
          "CODE"));
  app.add_flag("--tone-tables", arguments.toneTables,
               "The scanner puts the tone tables that it is sent to use, as a real one does [it only keeps them]");
  app.footer(faults);
}

// Turns the parsed arguments into a model's options, after refusing combinations that the parser
// lets through. The exceptions reach main, which ends with kOwnFailure before a device or the
// command is started.
ModelOptions OptionsFor(const Model& model, const Arguments& arguments) {
  if (!arguments.fault.empty() && std::ranges::count(model.faults, arguments.fault) == 0) {
    throw std::runtime_error("this model has no fault named " + arguments.fault + "; --help lists them");
  }
  // True as soon as one of the four was given.
  const bool networkOptions = !(arguments.listen.empty() && arguments.mac.empty() && !arguments.discoverable &&
                                arguments.interfaceFirmware.empty());
  if (!model.onNetwork && networkOptions) {
    throw std::runtime_error("the " + std::string(model.name) +
                             " model is not on a network; --listen, --mac, --discoverable and --interface-firmware "
                             "are for those that are");
  }
  // The first half asks whether either option is used, the second whether something they need is
  // absent. So --interface-firmware alone fails for want of --discoverable, and --discoverable
  // fails without --listen or with an address that opens with a bracket, which is IPv6.
  if ((arguments.discoverable || !arguments.interfaceFirmware.empty()) &&
      (!arguments.discoverable || arguments.listen.empty() || arguments.listen.starts_with('['))) {
    throw std::runtime_error(
        "--discoverable takes --listen with an IPv4 address, and --interface-firmware takes "
        "--discoverable");
  }
  const bool inquiryOptions = !(arguments.product.empty() && arguments.serial.empty() && arguments.firmware.empty() &&
                                arguments.faultReplies == 0 && arguments.errorFactor.empty());
  if (!model.answersInquiry && inquiryOptions) {
    throw std::runtime_error("the " + std::string(model.name) +
                             " model answers no inquiry; --product, --serial, --firmware, --fault-replies and "
                             "--error-factor are for those that do");
  }
  if (!model.takesToneTables && arguments.toneTables) {
    throw std::runtime_error("the " + std::string(model.name) +
                             " model has tone tables of its own; --tone-tables is "
                             "for the office and network scanners");
  }
  ModelOptions options{.fault = arguments.fault,
                       .listen = arguments.listen,
                       .mac = arguments.mac,
                       .discoverable = arguments.discoverable,
                       .interfaceFirmware = arguments.interfaceFirmware,
                       .product = arguments.product,
                       .serial = arguments.serial,
                       .firmware = arguments.firmware,
                       .faultReplies = arguments.faultReplies,
                       .appliesToneTables = arguments.toneTables};
  // Set only when given, so that otherwise the default of ModelOptions stays in force.
  if (!arguments.errorFactor.empty()) options.errorFactor = arguments.errorFactor;
  for (const std::string& file : arguments.pageFiles)
    options.pages.emplace_back(picture::Load(file), arguments.pageDpi);
  // Without --page there are still two pages, at the same resolution that files would get.
  if (options.pages.empty()) options.pages = {TestChart(arguments.pageDpi, 1), TestChart(arguments.pageDpi, 2)};
  return options;
}

// Hands the status back so that a caller can report and return in one statement.
int Report(const std::exception& error, int status) {
  std::cerr << "olvex-sim: " << error.what() << '\n';
  return status;
}

// The order matters. The network is entered first, while the process has one thread and none of
// the simulation's sockets, which would stay in the old network. The runner comes next, since it
// notes the descriptors that the command may inherit and blocks signals for threads started later.
// Only then does the model start. On return the simulation is destroyed before the shared devices
// and the runner.
int Simulate(const Model& model, const Arguments& arguments) {
  const ModelOptions options = OptionsFor(model, arguments);
  if (model.ownNetworkUnlessListening && options.listen.empty()) EnterOwnNetwork();
  const CommandRunner runner;
  const platform::usb::SharedDevices shared;
  const auto simulation = model.start(options);
  try {
    // On SIGUSR1 the simulation is put right while the command keeps running; Run calls this on
    // its own thread, between two waits.
    return runner.Run(arguments.command, [&simulation] { simulation->PutRight(); });
  } catch (const std::system_error& error) {
    // Only a missing file gives 127. Errors from starting the model arise outside this try and end
    // as 125 in main.
    return Report(error, error.code() == std::errc::no_such_file_or_directory ? kNotFound : kCannotRun);
  }
}

}  // namespace
}  // namespace sim

// The try spans the whole function, so an exception from building the table of models is reported
// as well.
int main(int argc, char** argv) try {
  const std::vector<sim::Model> models = sim::Models();
  sim::Arguments arguments;
  CLI::App app("Runs a command with a simulated device plugged in, and passes on its exit status.", "olvex-sim");
  sim::Declare(app, arguments, models);
  // The parser would take brackets and quotes in the command for its own.
  const auto dashes = std::find(argv + 1, argv + argc, std::string_view("--"));
  // Without dashes the search ends at argv + argc and the command stays empty, which is refused
  // below.
  if (dashes != argv + argc) arguments.command.assign(dashes + 1, argv + argc);
  try {
    // The parser sees only the words before the dashes. For "olvex-sim --model office -- ls" they
    // are at index 3, so it gets 3 words, the program's name included.
    app.parse(static_cast<int>(dashes - argv), argv);
    // Checked after parsing, so that --help works without a command, and thrown inside the try so
    // that it is reported like the parser's own errors.
    if (arguments.command.empty()) throw CLI::RequiredError("A command after --");
  } catch (const CLI::ParseError& error) {
    // exit prints the help or the error. It gives 0 for --help; its other codes become 125, lest
    // they be taken for the command's.
    return app.exit(error) == 0 ? 0 : sim::kOwnFailure;
  }
  // The search cannot miss: --model is required and was checked against the names of this same
  // list.
  return sim::Simulate(*std::ranges::find(models, arguments.model, &sim::Model::name), arguments);
} catch (const std::exception& error) {
  return sim::Report(error, sim::kOwnFailure);
}
