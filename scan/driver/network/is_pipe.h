// The second protocol without its driver bundle: the IS packets framed here and carried by the NT byte pipe.
#pragma once

#include <deque>

#include "scan/driver/network/is_client.h"
#include "scan/driver/network/nt_device.h"

namespace PMDD {

// Turns the server's packets into the records that the driver bundle would hand out.
class IsPipeTransport final : public IsTransport {
 public:
  explicit IsPipeTransport(NetDevice* pipe) : pipe_(pipe) {}

  std::uint32_t Open(std::uint32_t* flags, isd::UserInfoList* users) override;
  std::uint32_t SendJobStartCommand(std::uint32_t timeout) override;
  std::uint32_t Read(bool noWait, isd::ReadData* record, std::uint32_t* rest) override;
  std::uint32_t Write(const isd::WriteData* record) override;
  void Close() override;

 private:
  struct Header {
    std::uint8_t type = 0, subType = 0, flags = 0;
    std::uint32_t length = 0;
  };
  struct Record {
    std::uint32_t type;
    Bytes data;
  };

  std::uint32_t SendPacketToScanner(std::uint8_t type, std::uint8_t subType, ByteSpan payload);
  std::uint32_t ReadHeader(Header& header);
  // Reads one packet into the queue of records; job replies go to `jobReply`.
  std::uint32_t ReadPacket(Bytes* jobReply = nullptr);
  std::uint32_t TakeRefusedRecord();

  // Stands in the queue of records for a trigger that refuses the reply behind it.
  static constexpr std::uint32_t kRefusal = 0xFFFFFFFF;

  NetDevice* const pipe_;
  bool open_ = false;
  std::uint32_t offersImages_ = 0;
  bool takesTimeout_ = false;
  std::deque<Record> records_;
};

// The client of the second protocol on the NT byte pipe, which owns its transport.
class NetClientIS final : public CNetClientIS4ISD {
 public:
  explicit NetClientIS(NetDevice* pipe) : CNetClientIS4ISD(&transport_), transport_(pipe) {}

 private:
  IsPipeTransport transport_;
};

}  // namespace PMDD
