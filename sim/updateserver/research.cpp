/*
 * Turns the catalogue's research entries into finished reply texts at load time, so that answering
 * only picks one. ResearchReplyOf builds the normal and the busy text with the same line ends,
 * Load stores them by device id, and Answer chooses between them by counting. The counts are the
 * one thing that Answer changes; they sit behind a shared pointer and a mutex, so copies of a
 * server count together.
 */
#include "sim/updateserver/research.h"

#include <iostream>

#include "platform/core/api/property_list.h"
#include "sim/updateserver/redirect.h"

namespace sim::update {
namespace {

using platform::PropertyList;

constexpr int kBusyCode = 305;

std::string Joined(const std::vector<std::string>& lines, const std::string& end, bool finalBreak) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    text += lines[i];
    if (i + 1 < lines.size() || finalBreak) text += end;
  }
  return text;
}

// A number or a text, as the catalogue gives it.
std::optional<std::string> Field(const PropertyList& entry, const char* key) {
  if (const auto* text = entry.Find<std::string>(key)) return *text;
  if (const auto* number = entry.Find<std::int64_t>(key)) return std::to_string(*number);
  return std::nullopt;
}

std::optional<std::vector<std::string>> RecruitingLines(const PropertyList& entry) {
  std::vector<std::string> lines{"OK", Field(entry, "State").value_or("3")};
  const auto title = Field(entry, "Title");
  const auto banner = Field(entry, "Banner");
  for (const auto& field : {Field(entry, "Recruited"), Field(entry, "Maximum"), Field(entry, "Download")}) {
    // Lines are told apart by position, so the reply stops at the first gap: Recruited 5 and
    // Maximum 10 without Download give "OK", "3", "5", "10", whatever Title and Text hold.
    if (!field) return lines;
    lines.push_back(*field);
  }
  if (!title && !banner) return lines;
  // One of the two is enough, and the separator stays: a Title "T" alone gives "T;".
  lines.push_back(title.value_or("") + ";" + banner.value_or(""));
  if (const auto* text = entry.Find<PropertyList::Array>("Text")) {
    for (const PropertyList& line : *text) {
      const auto* value = line.As<std::string>();
      if (value == nullptr) return std::nullopt;
      lines.push_back(*value);
    }
  }
  return lines;
}

}  // namespace

std::optional<ResearchReply> ResearchReplyOf(const PropertyList& entry) {
  if (const auto* raw = entry.As<std::string>()) return ResearchReply{.text = *raw};
  if (entry.As<PropertyList::Dictionary>() == nullptr) return std::nullopt;
  // Find gives a pointer that is null for an absent key, so it is tested before it is read; absent
  // counts as false.
  const bool crlf = entry.Find<bool>("CRLF") && *entry.Find<bool>("CRLF");
  const bool finalBreak = entry.Find<bool>("FinalBreak") && *entry.Find<bool>("FinalBreak");
  const std::string end = crlf ? "\r\n" : "\n";
  ResearchReply reply;
  if (const auto error = Field(entry, "Error")) {
    reply.text = Joined({"NG", *error}, end, finalBreak);
  } else {
    const auto lines = RecruitingLines(entry);
    if (!lines) return std::nullopt;
    reply.text = Joined(*lines, end, finalBreak);
  }
  // Applies to errors and recruiting replies alike. A reply given as plain text has returned above
  // with busy 0, so its empty busyText is never sent.
  if (const auto* busy = entry.Find<std::int64_t>("Busy")) reply.busy = static_cast<int>(*busy);
  reply.busyText = Joined({"NG", std::to_string(kBusyCode)}, end, finalBreak);
  return reply;
}

std::optional<ResearchServer> ResearchServer::Load(const PropertyList& entry) {
  if (entry.As<PropertyList::Dictionary>() == nullptr) {
    std::cerr << "olvex-update-server: Research is no dictionary\n";
    return std::nullopt;
  }
  ResearchServer server;
  if (const auto* base = entry.Find<std::string>("Base")) {
    // An empty Base fails the first test, and "/" alone fails the second.
    if (!base->starts_with('/') || base->ends_with('/')) {
      std::cerr << "olvex-update-server: the research Base is a path without a final /\n";
      return std::nullopt;
    }
    server.base_ = *base;
  }
  if (const auto* replies = entry.Find<PropertyList::Dictionary>("Replies")) {
    for (const auto& [device, value] : *replies) {
      auto reply = ResearchReplyOf(value);
      if (!reply) {
        std::cerr << "olvex-update-server: the research reply of " << device << " is of no known form\n";
        return std::nullopt;
      }
      server.replies_[device] = std::move(*reply);
    }
  }
  return server;
}

std::optional<std::string> ResearchServer::Answer(const std::string& query) {
  const auto device = QueryValue(query, "dev_id");
  if (!device || device->empty()) return std::nullopt;
  auto found = replies_.find(*device);
  if (found == replies_.end()) found = replies_.find("*");
  if (found == replies_.end()) return std::string("OK\n0");
  const std::lock_guard lock(counts_->mutex);
  // Counted under the id that was asked for, not under "*", so each device gets its own busy
  // answers. With Busy 2 the counts 0 and 1 give the busy text, and 2 gives the reply.
  const int count = counts_->answered[*device]++;
  return count < found->second.busy ? found->second.busyText : found->second.text;
}

}  // namespace sim::update
