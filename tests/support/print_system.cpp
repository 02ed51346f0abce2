/*
 * Runs a private cupsd from a folder under Home() and adds print queues to it. The constructor
 * lays out the folders, writes both configuration files, starts the daemon and sets CUPS_SERVER to
 * its socket, which is how lpadmin and the CUPS client library find this daemon and not the
 * system's. AddQueue then writes a PPD for the queue and hands it to lpadmin, trying again while
 * it is refused. The destructor stops the daemon before it removes the variable.
 */
#include "tests/support/api/print_system.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "tests/support/api/folders.h"
#include "tests/support/api/waiting.h"

namespace test {
namespace {

namespace fs = std::filesystem;

// Between the tries of a request that cupsd refused.
constexpr std::chrono::milliseconds kLpadminPause{200};

// Builds a small PPD with A4 as its only paper, 595 by 842 points. The extra lines go in before
// the page options, and the model serves as product, model name and nickname alike.
std::string Ppd(const std::string& model, const std::string& extra) {
  // Extra lines may name the driver's release themselves.
  const std::string version = extra.find("*FileVersion:") == std::string::npos ? "*FileVersion: \"1.0\"\n" : "";
  return "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n" + version +
         "*LanguageVersion: English\n"
         "*LanguageEncoding: ISOLatin1\n*PCFileName: \"X.PPD\"\n*Manufacturer: \"Olvex\"\n*Product: \"(" +
         model + ")\"\n*ModelName: \"" + model + "\"\n*ShortNickName: \"" + model + "\"\n*NickName: \"" + model +
         "\"\n*PSVersion: \"(3010.000) 0\"\n" + extra +
         "*OpenUI *PageSize: PickOne\n*DefaultPageSize: A4\n*PageSize A4/A4: \"\"\n*CloseUI: *PageSize\n"
         "*OpenUI *PageRegion: PickOne\n*DefaultPageRegion: A4\n*PageRegion A4/A4: \"\"\n*CloseUI: *PageRegion\n"
         "*DefaultImageableArea: A4\n*ImageableArea A4/A4: \"0 0 595 842\"\n*DefaultPaperDimension: A4\n"
         "*PaperDimension A4/A4: \"595 842\"\n";
}

}  // namespace

// Always at one place, as the client library keeps the first server that it was told of for the process; what a case
// before it left there goes first.
PrintSystem::PrintSystem() : root_(Home() / "cups") {
  fs::remove_all(root_);
  for (const char* folder : {"conf", "cache", "log", "spool", "run", "ppd", "bin/backend"}) {
    fs::create_directories(root_ / folder);
  }
  // The system's filters and helpers, and backends of our own for the schemes that queues here name.
  for (const fs::directory_entry& entry : fs::directory_iterator("/usr/lib/cups")) {
    // The backend folder was already made above, so a link of that name would fail; leaving it out
    // also keeps the system's backends away from these queues.
    if (entry.path().filename() != "backend") fs::create_symlink(entry.path(), root_ / "bin" / entry.path().filename());
  }
  for (const char* scheme : {"usb", "socket"}) {
    const fs::path backend = root_ / "bin/backend" / scheme;
    // This backend reports success without reading the job, so printing needs no device. The
    // unnamed stream closes at the end of the statement, so the script is complete before its
    // permissions change.
    std::ofstream(backend) << "#!/bin/sh\nexit 0\n";
    fs::permissions(backend, fs::perms::owner_all);
  }
  // Listening on a socket file alone takes no network port, so a cupsd of the system can run
  // beside this one. The policy asks for no authentication, so lpadmin needs no password.
  std::ofstream(root_ / "conf/cupsd.conf") << "Listen " << (root_ / "run/cups.sock").string()
                                           << "\nLogLevel warn\nWebInterface No\nBrowsing Off\n"
                                              "<Location />\n Order allow,deny\n Allow all\n</Location>\n"
                                              "<Location /admin>\n Order allow,deny\n Allow all\n</Location>\n"
                                              "<Policy default>\n <Limit All>\n  Order deny,allow\n </Limit>\n"
                                              "</Policy>\n";
  // Every folder that the daemon writes to is moved under root_, while its data still comes from
  // the system. FileDevice lets a queue print to a file: address. This stream too is closed before
  // cupsd starts and reads the file.
  std::ofstream(root_ / "conf/cups-files.conf")
      << "ServerRoot " << (root_ / "conf").string() << "\nCacheDir " << (root_ / "cache").string()
      << "\nDataDir /usr/share/cups\nRequestRoot " << (root_ / "spool").string() << "\nTempDir "
      << (root_ / "spool").string() << "\nServerBin " << (root_ / "bin").string() << "\nStateDir "
      << (root_ / "run").string() << "\nAccessLog " << (root_ / "log/access_log").string() << "\nErrorLog "
      << (root_ / "log/error_log").string() << "\nPageLog " << (root_ / "log/page_log").string()
      << "\nSandboxing Relaxed\nFileDevice Yes\n";
  // With -f cupsd stays in the foreground, so the process started here is the daemon itself.
  cupsd_ = std::make_unique<Peer>(std::vector<std::string>{"/usr/sbin/cupsd", "-f", "-c",
                                                           (root_ / "conf/cupsd.conf").string(), "-s",
                                                           (root_ / "conf/cups-files.conf").string()});
  const std::string socket = (root_ / "run/cups.sock").string();
  // A value that starts with a slash is taken by CUPS as a socket file, not as a host name.
  setenv("CUPS_SERVER", socket.c_str(), 1);
  if (!WaitFor([&] { return fs::exists(socket); })) {
    throw std::runtime_error("cupsd did not start");
  }
}

PrintSystem::~PrintSystem() {
  cupsd_.reset();
  unsetenv("CUPS_SERVER");
}

void PrintSystem::AddQueue(const std::string& name, const std::string& model, const std::string& deviceUri,
                           const std::string& extraPpdLines) {
  const fs::path file = root_ / "ppd" / (name + ".ppd");
  std::ofstream(file) << Ppd(model, extraPpdLines);
  // The place of -E matters: after -p it enables the queue and makes it accept jobs, while before
  // it would ask for encryption.
  const std::string command = "lpadmin -p '" + name + "' -E -v '" + deviceUri + "' -P '" + file.string() + "'";
  const fs::path said = root_ / "log/lpadmin";
  // A cupsd that a loaded machine keeps waiting may refuse or miss a request that it takes a moment later.
  const auto added = [&] {
    // Each try overwrites the file of error output, so the exception below quotes the last refusal
    // only.
    if (Run(command + " 2>" + said.string()) == 0) return true;
    std::this_thread::sleep_for(kLpadminPause);
    return false;
  };
  if (!WaitFor(added)) {
    std::ifstream in(said);
    throw std::runtime_error("lpadmin refused " + name + ": " +
                             std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  }
}

}  // namespace test
