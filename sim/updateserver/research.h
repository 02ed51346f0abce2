// The research server as the simulated server plays it: the status query "BASE/status?dev_id=MODEL&con_id=...&
// os_info=..." is answered, per device id, with the line form of the research status reply.
//
//   Research  { Base: URL path (default "/research"), Replies: { dev_id or "*": reply } }
//   a reply   a text sent as it stands, or { Error: code } for "NG" and the code, or the recruiting form
//             { State (default "3"), Recruited, Maximum, Download, Title, Banner, Text: [lines] }, whose lines stop
//             at the first key that is absent ("Title" and "Banner" share a line, "TITLE;BANNER"); and in either
//             form Busy: N, for N first answers "NG" 305, CRLF: true for CR LF line ends, FinalBreak: true for a
//             line end after the last line.
//
// A device id that has no reply, and no "*", is answered as not recruiting, "OK" and "0". Texts may hold "{server}".
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class PropertyList;
}

namespace sim::update {

struct ResearchReply {
  std::string text;  // the reply after any busy answers, lines joined
  int busy = 0;      // how many first answers are "NG" 305
  std::string busyText;
};

class ResearchServer {
 public:
  static std::optional<ResearchServer> Load(const platform::PropertyList& entry);

  const std::string& Base() const { return base_; }
  // The reply body for the device, counting its answers; nullopt for a query that names no device.
  std::optional<std::string> Answer(const std::string& query);

 private:
  std::string base_ = "/research";
  std::map<std::string, ResearchReply> replies_;
  // How often each device has been answered, shared by the copies of the catalogue.
  struct Counts {
    std::mutex mutex;
    std::map<std::string, int> answered;
  };
  std::shared_ptr<Counts> counts_ = std::make_shared<Counts>();
};

// The reply of one catalogue entry; nullopt for an entry of none of the forms.
std::optional<ResearchReply> ResearchReplyOf(const platform::PropertyList& entry);

}  // namespace sim::update
