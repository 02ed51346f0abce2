// The command line of olvex-update-server, read in a file of its own: the command-line library is slow to compile,
// and so is the server beside it.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>

namespace sim::update {

struct Faults {
  bool refuse = false;           // nothing answers: the port is closed
  bool silent = false;           // connections are taken, and nothing is read from them or sent on them
  bool stall = false;            // a file's body stops after its first bytes
  bool drop = false;             // a file's connection ends half-way through its body
  bool slow = false;             // a file's body comes at about a megabyte a second
  bool errorPage = false;        // every list query gets a server error page
  bool notUtf8 = false;          // list replies carry bytes that are no UTF-8
  bool failFirst = false;        // the first request of each file is answered with an error
  bool noLength = false;         // file bodies come without their length
  bool wrongName = false;        // the certificate is for another host name
  bool redirectHome = false;     // the redirect service sends everything to the home page
  bool redirectPlain = false;    // every request is sent on, 302, to the same target over plain http
  bool redirectForeign = false;  // every request is sent on, 302, to the same target at 127.0.0.2
  bool trickle = false;          // bodies come a byte a second of the platform clock, the connection kept alive
  bool hugeList = false;         // a list reply of 200 MiB, made as it is sent
  bool truncatedList = false;    // a list reply whose connection closes half-way, short of its Content-Length
  bool notUtf8Name = false;      // the first block's name in a list reply is no UTF-8; the other blocks are good
  bool untrusted = false;        // the certificate is from an authority that clients do not trust
  // Faults given as NAME:PATH, for the requests of that URL path only: URL path -> names.
  std::map<std::string, std::set<std::string>> onPath;
  // "status-NNN": what the server would have sent, its body whole, but under that status (kStatusFaults); for every
  // request, or as status-NNN:PATH for one path.
  int status = 0;

  // The status that a status fault gives the request of the path, or 0.
  int StatusOn(const std::string& path) const;

  // Whether the fault of that name holds for a request of the path, everywhere or there.
  bool On(const std::string& name, const std::string& path) const;
  // Whether it holds for the whole server or for one path at least.
  bool Anywhere(const std::string& name) const;
};

struct Options {
  std::string cataloguePath;
  std::string tlsFolder;
  std::string host = "127.0.0.1";
  unsigned port = 0;
  std::string logPath;
  Faults faults;
};

// Fills `options` from the command line; a status to exit with at once for --help or a command line that cannot be
// read, whose message has then been written.
std::optional<int> ReadCommandLine(int argc, char** argv, Options& options);

}  // namespace sim::update
