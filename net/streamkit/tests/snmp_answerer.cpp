#include "net/streamkit/tests/snmp_answerer.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <list>
#include <memory>
#include <stdexcept>

#include "net/packets/api/kvg.h"

namespace streamkit_test {

namespace {

constexpr std::int64_t kGetResponse = 2;
constexpr std::int64_t kNoSuchName = 2;

std::vector<std::uint32_t> Arcs(const std::string& oid) {
  std::vector<std::uint32_t> arcs;
  std::size_t from = 0;
  while (from < oid.size()) {
    const std::size_t dot = std::min(oid.find('.', from), oid.size());
    arcs.push_back(static_cast<std::uint32_t>(std::stoul(oid.substr(from, dot - from))));
    from = dot + 1;
  }
  return arcs;
}

}  // namespace

std::string Enterprise() { return "1.3.6.1.4.1." + std::to_string(kvg::EnterpriseNumber()); }

SnmpAnswerer::SnmpAnswerer() {
  socket_ = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const int no = 0;
  setsockopt(socket_, IPPROTO_IPV6, IPV6_V6ONLY, &no, sizeof no);
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_port = htons(161);
  address.sin6_addr = in6addr_any;
  if (socket_ < 0 || bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error("no UDP port 161");
  }
  thread_ = std::thread([this] { Serve(); });
}

SnmpAnswerer::~SnmpAnswerer() {
  stop_ = true;
  thread_.join();
  close(socket_);
}

void SnmpAnswerer::Set(const std::string& oid, MibValue value) {
  const std::scoped_lock lock(lock_);
  mib_[Arcs(oid)] = {oid, std::move(value)};
}

MibValue SnmpAnswerer::Get(const std::string& oid) const {
  const std::scoped_lock lock(lock_);
  const auto found = mib_.find(Arcs(oid));
  return found == mib_.end() ? MibValue{0, ""} : found->second.second;
}

void SnmpAnswerer::Serve() {
  while (!stop_) {
    pollfd ready{.fd = socket_, .events = POLLIN, .revents = 0};
    if (poll(&ready, 1, 20) <= 0) continue;
    static thread_local char buffer[65536];  // The largest datagram there is.
    sockaddr_in6 from{};
    socklen_t length = sizeof from;
    const ssize_t got = recvfrom(socket_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (got <= 0) continue;
    {
      const std::scoped_lock lock(lock_);
      last_.assign(buffer, static_cast<std::size_t>(got));
    }
    ++requests_;
    if (silent_) continue;
    const std::string answer =
        garbage_ ? std::string("\x30\x82\xFF\xFF garbage") : Answer(std::string(buffer, static_cast<std::size_t>(got)));
    if (!answer.empty()) sendto(socket_, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
  }
}

std::string SnmpAnswerer::Answer(const std::string& request) {
  kvg::IKVPacket* decoded = nullptr;
  if (kvg::Failed(kvg::CreatePacketFromBinary(request, decoded, kvg::KV_PRIVACY_MODE_NONE, nullptr))) return "";
  const std::unique_ptr<kvg::IKVPacket> in(decoded);
  std::int64_t type = 0, id = 0;
  in->GetField("PDU Type", type);
  in->GetField("request-id", id);
  std::list<std::string> names;
  in->EnumFields(names);
  std::vector<std::string> oids;
  bool after = false;
  for (const std::string& name : names) {
    if (after) oids.push_back(name);
    after = after || name == "error-index";
  }

  kvg::IKVPacket* made = nullptr;
  if (kvg::Failed(kvg::CreatePacket("SNMPv1.Default", made))) return "";
  const std::unique_ptr<kvg::IKVPacket> out(made);
  out->SetField("PDU Type", kGetResponse);
  out->SetField("request-id", id);
  std::int64_t status = 0, index = 0;
  const std::scoped_lock lock(lock_);
  for (std::size_t i = 0; i < oids.size(); ++i) {
    const auto arcs = Arcs(oids[i]);
    auto found = mib_.end();
    if (type == 1) {
      found = mib_.upper_bound(arcs);
    } else {
      found = mib_.find(arcs);
    }
    if (found == mib_.end() || (type == 3 && !found->second.second.writable)) {
      if (status == 0) status = kNoSuchName, index = static_cast<std::int64_t>(i) + 1;
      out->AddField(oids[i], kvg::KV_FIELD_TYPE_TAGGED + 0x05, "NULL");
      continue;
    }
    if (type == 3) {
      std::string value;
      in->GetField(oids[i], value);
      found->second.second.bytes = value;
    }
    const MibValue& value = found->second.second;
    out->AddField(found->second.first, kvg::KV_FIELD_TYPE_TAGGED + value.tag, "");
    out->SetField(found->second.first, value.bytes);
  }
  out->SetField("error-status", status);
  out->SetField("error-index", index);
  std::string bytes;
  return kvg::Failed(out->ToBinary(bytes)) ? "" : bytes;
}

}  // namespace streamkit_test
