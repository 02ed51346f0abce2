// Any reply record that the SNMP extension could fill, read by the record readers: a result or nothing, never a
// read past the record.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "printer/xio/api/snmp.h"

namespace {

using namespace printer::xio;

// Takes the next `size` bytes of the input, zeros past its end.
struct Input {
  const std::uint8_t* data;
  std::size_t size;
  void Take(void* out, std::size_t count) {
    const std::size_t taken = std::min(count, size);
    if (taken > 0) std::memcpy(out, data, taken);
    std::memset(static_cast<char*>(out) + taken, 0, count - taken);
    data += taken;
    size -= taken;
  }
  std::int32_t Int() {
    std::int32_t value;
    Take(&value, sizeof value);
    return value;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input input{data, size};
  auto pack = std::make_unique<SnmpPack>();
  auto binding = std::make_unique<SnmpBinding>();
  pack->version = input.Int();
  pack->pduType = input.Int();
  pack->errorStatus = input.Int();
  pack->bindingCount = input.Int();
  binding->name.count = input.Int();
  binding->valueType = input.Int();
  binding->valueLength = input.Int();
  std::uint8_t withText = 0;
  input.Take(&withText, 1);
  std::string text(32, '\0');
  input.Take(text.data(), text.size() - 1);
  binding->name.text = withText & 1 ? text.c_str() : nullptr;
  input.Take(binding->name.subIds, sizeof binding->name.subIds);
  input.Take(binding->value, sizeof binding->value);
  pack->bindings[0] = withText & 2 ? nullptr : binding.get();

  const auto reply = ParseReplyData(pack.get(), "1.3.6.1");
  const auto value = ValueStringFromSnmpPack(pack.get());
  const auto oid = ReplyOidFromSnmpPack(pack.get());
  if (reply.has_value() != value.has_value() || value.has_value() != oid.has_value()) std::abort();
  if (value && value->size() > 2 * static_cast<std::size_t>(kSnmpMaxValueBytes)) std::abort();
  if (oid) OidFollows("1.3.6.1", *oid);
  return 0;
}
