#include "net/base/api/variant.h"

#include <utility>

#include "net/base/api/xml_document.h"
#include "net/base/values/visiting.h"

namespace {

using net::kVariantModule;

// A longer chain of references is taken for a circle.
constexpr int kMaxReferences = 256;

template <class T>
bool IsSame(const T& held, const T& value) {
  if constexpr (std::same_as<T, COVDateTime>) {
    return held.Equals(value);
  } else {
    return held == value;
  }
}

}  // namespace

COVVariant::COVVariant() = default;
COVVariant::~COVVariant() = default;

COVVariant::COVVariant(const COVVariant& other) { Copy(other, true); }

COVVariant::COVVariant(COVVariant&& other) noexcept
    : value_(std::move(other.value_)), type_(other.type_), modified_(other.modified_) {
  other.Clear();
}

COVVariant& COVVariant::operator=(const COVVariant& other) {
  Copy(other, true);
  return *this;
}

void COVVariant::ThrowInvalidCall() { net::Throw<EOVInvalidCallException>(kVariantModule); }

const COVVariant& COVVariant::Resolve(COVVariant& scratch) const {
  const COVVariant* current = this;
  for (int step = 0; step < kMaxReferences; ++step) {
    if (current->type_ == OV_VALUE_TYPE_VARIANT_PTR) {
      current = current->GetVariantPtr();
    } else if (current->type_ == OV_VALUE_TYPE_OBJECT) {
      COVVariant presented;
      current->GetObjectIF()->ToVariant(presented);
      scratch.Replace(presented.type_, std::move(presented.value_));
      current = &scratch;
    } else {
      return *current;
    }
  }
  ThrowInvalidCall();
}

_OV_VALUE_TYPE COVVariant::GetRealValueType() const {
  COVVariant scratch;
  return Resolve(scratch).type_;
}

bool COVVariant::IsNumeric() const {
  COVVariant scratch;
  const COVVariant& real = Resolve(scratch);
  return real.type_ == OV_VALUE_TYPE_STRING ? real.GetString().IsNumeric() : real.type_ <= OV_VALUE_TYPE_DOUBLE;
}

std::int32_t COVVariant::GetLength() const {
  COVVariant scratch;
  return std::visit(net::Overloaded{
                        []<net::Scalar T>(const T&) { return std::int32_t{sizeof(T)}; },
                        [](const COVString& text) { return text.GetLength(); },
                        [](const COVByteArray& bytes) { return bytes.GetDataLength(); },
                        [](const COVDateTime& time) { return time.GetLength(); },
                        [](const COVSocketAddress& address) { return COVSocketAddress(address).GetIPAddressSize(); },
                        [](const Document& document) { return document->ToString(false).GetLength(); },
                        [](const auto&) { return 0; },
                    },
                    Resolve(scratch).value_);
}

void COVVariant::Replace(_OV_VALUE_TYPE type, Value&& value) {
  value_ = std::move(value);
  type_ = type;
  modified_ = true;
}

// The new value is copied before the old one goes, since it may be a part of it.
template <class T>
void COVVariant::Store(_OV_VALUE_TYPE type, const T& value) {
  if (type_ != type) return Replace(type, Value(std::in_place_type<T>, value));
  T& held = std::get<T>(value_);
  if (IsSame(held, value)) return;
  held = value;
  modified_ = true;
}

void COVVariant::Set(bool value) { Store(OV_VALUE_TYPE_BOOLEAN, value); }
void COVVariant::Set(std::int8_t value) { Store(OV_VALUE_TYPE_CHAR, value); }
void COVVariant::Set(std::uint8_t value) { Store(OV_VALUE_TYPE_BYTE, value); }
void COVVariant::Set(std::int16_t value) { Store(OV_VALUE_TYPE_SHORT, value); }
void COVVariant::Set(std::uint16_t value) { Store(OV_VALUE_TYPE_USHORT, value); }
void COVVariant::Set(std::int32_t value) { Store(OV_VALUE_TYPE_INT, value); }
void COVVariant::Set(std::uint32_t value) { Store(OV_VALUE_TYPE_UINT, value); }
void COVVariant::SetLong(std::int32_t value) { Store(OV_VALUE_TYPE_LONG, value); }
void COVVariant::SetULong(std::uint32_t value) { Store(OV_VALUE_TYPE_ULONG, value); }
void COVVariant::Set(std::int64_t value) { Store(OV_VALUE_TYPE_INT64, value); }
void COVVariant::Set(std::uint64_t value) { Store(OV_VALUE_TYPE_UINT64, value); }
void COVVariant::Set(float value) { Store(OV_VALUE_TYPE_FLOAT, value); }
void COVVariant::Set(double value) { Store(OV_VALUE_TYPE_DOUBLE, value); }
void COVVariant::Set(const COVString& value) { Store(OV_VALUE_TYPE_STRING, value); }
void COVVariant::Set(const char* text, OV_CHARSET charset) { Set(COVString(text, charset)); }
void COVVariant::Set(const COVByteArray& value) { Store(OV_VALUE_TYPE_BYTE_ARRAY, value); }
void COVVariant::Set(const COVDateTime& value) { Store(OV_VALUE_TYPE_DATE_TIME, value); }
void COVVariant::Set(const COVSocketAddress& value) { Store(OV_VALUE_TYPE_IPV4_ADDRESS, value); }
void COVVariant::Set(COVVariant* target) { target ? Store(OV_VALUE_TYPE_VARIANT_PTR, target) : SetEmpty(); }
void COVVariant::Set(IOVVariantObjectIF* object) { object ? Store(OV_VALUE_TYPE_OBJECT, object) : SetEmpty(); }

void COVVariant::Set(const std::uint8_t* data, std::int32_t length) {
  COVByteArray bytes;
  if (length != 0) bytes.Write(data, length);
  Set(bytes);
}

void COVVariant::Set(const COVXmlDocument& value) {
  const bool heldOne = type_ == OV_VALUE_TYPE_XML_DOCUMENT;
  if (heldOne && GetXmlDocument().Equals(value)) return;
  AllocValue(OV_VALUE_TYPE_XML_DOCUMENT);
  GetXmlDocument() = value;
  modified_ = true;
}

void COVVariant::AllocValue(_OV_VALUE_TYPE type) try {
  if (type == type_) return;
  switch (type) {
    case OV_VALUE_TYPE_STRING: return Replace(type, COVString());
    case OV_VALUE_TYPE_BYTE_ARRAY: return Replace(type, COVByteArray());
    case OV_VALUE_TYPE_DATE_TIME: return Replace(type, COVDateTime());
    case OV_VALUE_TYPE_IPV4_ADDRESS: return Replace(type, COVSocketAddress());
    case OV_VALUE_TYPE_XML_DOCUMENT: return Replace(type, std::make_unique<COVXmlDocument>());
    default: break;
  }
  if (type >= OV_VALUE_TYPE_BOOLEAN && type <= OV_VALUE_TYPE_DOUBLE) return Convert(type, COVVariant());
  if (!IsEmpty()) Replace(OV_VALUE_TYPE_EMPTY, Value());
} catch (...) {
  net::ConvertAtBorder(kVariantModule);
}

void COVVariant::Clear() {
  Replace(OV_VALUE_TYPE_EMPTY, Value());
  modified_ = false;
}

void COVVariant::SetTimeZone(std::int32_t minutes) {
  if (auto* time = std::get_if<COVDateTime>(&value_)) {
    time->SetTimeZone(minutes);
    modified_ = true;
  }
}

void COVVariant::SetFaxTime(bool faxTime) {
  if (auto* time = std::get_if<COVDateTime>(&value_)) {
    time->SetFaxTime(faxTime);
    modified_ = true;
  }
}

void COVVariant::Copy(const COVVariant& source, bool withModify) {
  if (this == &source) return;
  std::visit(net::Overloaded{
                 [this](const std::monostate&) { SetEmpty(); },
                 [this](const Document& document) { Set(*document); },
                 [&](const auto& value) { Store(source.type_, value); },
             },
             source.value_);
  if (withModify) modified_ = source.modified_;
}

void COVVariant::Assign(const COVVariant& source) {
  COVVariant* target = this;
  for (int step = 0; target->type_ == OV_VALUE_TYPE_VARIANT_PTR; ++step) {
    if (step == kMaxReferences) ThrowInvalidCall();
    target = target->GetVariantPtr();
  }
  if (target->type_ == OV_VALUE_TYPE_OBJECT) return target->GetObjectIF()->AssignVariant(source);

  COVVariant scratch;
  target->Copy(source.Resolve(scratch), false);
}

_OV_VALUE_TYPE COVVariantAdapter::GetObjectValueType() const {
  return variant_ ? variant_->GetValueType() : OV_VALUE_TYPE_EMPTY;
}

void COVVariantAdapter::AssignVariant(const COVVariant& value) {
  if (variant_) *variant_ = value;
}

void COVVariantAdapter::ToVariant(COVVariant& out) const {
  if (variant_) {
    out = *variant_;
  } else {
    out.SetEmpty();
  }
}
