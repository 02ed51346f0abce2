// The bytes that a device sends back on a configuration-service exchange: the first byte picks the binding (HTTP or
// USB), whether the connection reports its end, and a small or the default response limit; the rest is the answer,
// handed out in reads of the sizes asked for. Reading it gives a result code and a body within the limit, never a
// crash or a hang.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/base/api/memory_stream.h"
#include "netsetup/devices/api/ocss_binding.h"

namespace {

class Playback : public IOCSSConnectionIF {
 public:
  Playback(const std::uint8_t* data, std::size_t size, bool reportsEnd)
      : data_(data), size_(size), reportsEnd_(reportsEnd) {}
  COVString GetConnectionName() override { return "playback"; }
  COVString GetConnectionID() override { return "playback"; }
  COVString GetWSAToHostName() override { return "192.0.2.2:80"; }
  _OVECM_RESULT Open() override { return OVECM_RESULT_SUCCESS; }
  _OVECM_RESULT Close() override { return OVECM_RESULT_SUCCESS; }
  _OVECM_RESULT Write(const std::uint8_t*, std::int32_t length, std::int32_t& written, bool) override {
    written = length;
    return OVECM_RESULT_SUCCESS;
  }
  _OVECM_RESULT Read(std::uint8_t* buffer, std::int32_t size, std::int32_t& got, bool& end) override {
    got = 0;
    if (at_ >= size_) {
      if (!reportsEnd_) return OVECM_RESULT_INTERNAL;
      end = true;
      return OVECM_RESULT_SUCCESS;
    }
    got = static_cast<std::int32_t>(std::min<std::size_t>(static_cast<std::size_t>(size), size_ - at_));
    std::copy_n(data_ + at_, got, buffer);
    at_ += static_cast<std::size_t>(got);
    end = reportsEnd_ && at_ == size_;
    return OVECM_RESULT_SUCCESS;
  }
  void Destroy() override {}

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
  bool reportsEnd_;
};

template <class EndPoint>
void Exchange(Playback& connection) {
  EndPoint endPoint;
  endPoint.SetConnection(&connection);
  COVMemoryStream request;
  request.Open(OPEN_MODE_WRITE);
  net::WriteText(request, "<r/>");
  request.Close();
  COVMemoryStream response;
  bool deviceError = false;
  const _OVECM_RESULT result =
      endPoint.GetBindingProtocol()->ExecuteOperation(endPoint, request, response, deviceError);
  if (result == OVECM_RESULT_UNEXPECTED) std::abort();
  if (response.GetDataLength() > COCSSBindingProtocolBase::GetResponseLimit()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  COCSSBindingProtocolBase::SetResponseLimit((data[0] & 4) ? 512 : COCSSBindingProtocolBase::kDefaultResponseLimit);
  Playback connection(data + 1, size - 1, (data[0] & 2) != 0);
  if (data[0] & 1) {
    Exchange<COCSSUSBEndPoint>(connection);
  } else {
    Exchange<COCSSHTTPEndPoint>(connection);
  }
  return 0;
}
