// Named items of bytes, carried as one multipart MIME text of Base64 parts.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "net/base/api/byte_array.h"
#include "net/base/api/lock.h"
#include "net/base/api/string.h"

struct _OVMIME_DATA_INFO {
  COVString id{OV_CHARSET_UTF8};
  COVByteArray data;
};

// Every operation on the items holds the container's lock throughout. One that cannot take it changes nothing:
// Add, Encode and Decode then give -101, GetData and Delete -18, GetCount -1 and GetIDName null.
class COVMIMEUtility : public COVLockableObject {
 public:
  ~COVMIMEUtility() override = default;

  int Add(const char* id, const char* data, int length);
  int GetCount();
  const char* GetIDName(int index);  // From 1; 0 names the first item too.
  int GetData(const char* id, char** data, int* length);
  int Delete(const char* id);
  void Clear();
  int Encode(char** text, int* length);  // The length counts the closing zero.
  int Decode(const char* text);
  int SplitData(const char* in, char** xml, int* xmlLength, char** mime, int* mimeLength);
  int JoinData(const char* xml, const char* mime, char** out, int* length);
  void DeleteBuffer(char** buffer);

 private:
  std::list<_OVMIME_DATA_INFO>::iterator Find(const char* id);

  std::list<_OVMIME_DATA_INFO> items_;
};

// The handle that the exported functions hand out.
class COVMIMEUtil {
 public:
  COVMIMEUtil() : utility_(std::make_unique<COVMIMEUtility>()) {}
  COVMIMEUtil(const COVMIMEUtil&) = delete;
  COVMIMEUtil& operator=(const COVMIMEUtil&) = delete;

  int Add(const char* id, const char* data, int length) { return utility_->Add(id, data, length); }
  int GetCount() { return utility_->GetCount(); }
  const char* GetIDName(int index) { return utility_->GetIDName(index); }
  int GetData(const char* id, char** data, int* length) { return utility_->GetData(id, data, length); }
  int Delete(const char* id) { return utility_->Delete(id); }
  void Clear() { utility_->Clear(); }
  int Encode(char** text, int* length) { return utility_->Encode(text, length); }
  int Decode(const char* text) { return utility_->Decode(text); }
  int SplitData(const char* in, char** xml, int* xmlLength, char** mime, int* mimeLength) {
    return utility_->SplitData(in, xml, xmlLength, mime, mimeLength);
  }
  int JoinData(const char* xml, const char* mime, char** out, int* length) {
    return utility_->JoinData(xml, mime, out, length);
  }
  void DeleteBuffer(char** buffer) { utility_->DeleteBuffer(buffer); }

 private:
  std::unique_ptr<COVMIMEUtility> utility_;
};

namespace net {

// Results of the MIME functions.
inline constexpr int kMimeSuccess = 0;
inline constexpr int kMimeInvalidParam = -16;
inline constexpr int kMimeNoMemory = -17;
inline constexpr int kMimeNoItem = -18;
inline constexpr int kMimeUnexpected = -101;

}  // namespace net

namespace net {

// An item's bytes read as a text, such as an object identifier: zero bytes at the end are a terminator that a client
// counted in, and a zero byte with more behind it makes no text, since what a reader took up to it would be another.
std::optional<std::string> ItemText(std::string_view bytes);

}  // namespace net
