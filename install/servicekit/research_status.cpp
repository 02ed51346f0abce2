#include "install/servicekit/research_status.h"

#include <cstdlib>
#include <vector>

#include "platform/core/api/pieces.h"
#include "plugins/care/research/api/research_access.h"

namespace servicekit {
namespace {

std::vector<std::string> Lines(const std::vector<std::uint8_t>& bytes) {
  std::string text(bytes.begin(), bytes.end());
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
  const std::vector<std::string_view> lines = platform::Pieces(text, '\n');
  return {lines.begin(), lines.end()};
}

long long Number(const std::string& line) { return std::strtoll(line.c_str(), nullptr, 10); }

std::uint32_t ErrorClass(const std::string& line) {
  const long long code = Number(line);
  if (code == 0) return 0;
  if (code >= 100 && code <= 799) return static_cast<std::uint32_t>(code / 100);
  return 8;
}

}  // namespace

ResearchStatus JudgeResearchReply(const care::APLIServerRespondDataModel& reply) {
  const std::vector<std::uint8_t>& bytes = reply.ServerRespondData();
  if (bytes.empty()) return {};
  const std::vector<std::string> lines = Lines(bytes);
  if (lines[0] == "NG") return {.state = lines.size() > 1 ? ErrorClass(lines[1]) : 0};
  // Not recruiting now, but the programme is open to this printer.
  if (lines.size() < 2 || lines[1] != "3") return {.isRecruitment = true};
  const ResearchStatus open{.isRecruitment = true, .isAppletRecruitment = true};
  if (lines.size() < 4) return open;
  if (Number(lines[2]) >= Number(lines[3])) return {};
  if (lines.size() < 5) return open;
  std::string address = lines[4];
  for (std::size_t at = address.find(' '); at != std::string::npos; at = address.find(' ', at)) {
    address.replace(at, 1, "%20");
  }
  if (address.empty() || !care::IsAddressText(address)) return {};
  if (lines.size() < 6) return open;
  const std::size_t separator = lines[5].find(';');
  if (separator == std::string::npos) return {};
  const std::size_t next = lines[5].find(';', separator + 1);
  const std::string banner = lines[5].substr(separator + 1, next == std::string::npos ? next : next - separator - 1);
  if (banner.empty()) return {.isAppletRecruitment = true};
  return open;
}

GdsAppletServerAccessController::GdsAppletServerAccessController(std::string deviceID, std::string baseURL,
                                                                 std::string region)
    : deviceID_(std::move(deviceID)),
      baseURL_(std::move(baseURL)),
      query_(care::APLIAppletServerAccessDataModel::DefaultModel(deviceID_, baseURL_)) {
  query_.SetCountryCode(region);
}

std::optional<care::APLIServerRespondDataModel> GdsAppletServerAccessController::CheckPrinterStatus() const {
  return care::APLIAppletServerAccess().ServerAccess(query_.AppletServerURLString());
}

}  // namespace servicekit
