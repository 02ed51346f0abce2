// What a request document asks for: the items of a table request, or the access records of a direct one.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "net/base/api/lock.h"
#include "net/base/api/string.h"
#include "net/base/api/variant.h"

// One SNMP access (or one local service call) of a direct request.
struct CAccessData {
  COVString access{OV_CHARSET_UTF8};
  COVString oid{OV_CHARSET_UTF8};
  COVString type{OV_CHARSET_UTF8};
  COVString rtype{OV_CHARSET_UTF8};
  COVString command{OV_CHARSET_UTF8};
  COVVariant value;
};

// Held in order and reached by position: a request may hold many thousands of records.
using AccessList = std::vector<std::unique_ptr<CAccessData>>;

class COVRequestData {
 public:
  void Set(const COVString& id, std::uint8_t only, const COVString* parent) {
    id_ = id;
    only_ = only;
    if (parent) parent_ = *parent;
  }
  COVString GetID() const { return id_; }
  COVString GetPearent() const { return parent_; }
  std::uint8_t IsOnly() const { return only_; }

 private:
  COVString id_{OV_CHARSET_UTF8};
  std::uint8_t only_ = 0;
  COVString parent_{OV_CHARSET_UTF8};
};

// Command types of a request list.
inline constexpr std::uint8_t kCommandNone = 0;
inline constexpr std::uint8_t kCommandGetData = 1;
inline constexpr std::uint8_t kCommandSetData = 2;

class COVRequestDataList : public COVLockableObject {
 public:
  ~COVRequestDataList() override { CLEAN(); }

  void ADD(std::unique_ptr<COVRequestData> item);
  void CLEAN();
  void SetCommandType(std::uint8_t type) { commandType_ = type; }
  std::uint8_t GetCommandType() const { return commandType_; }
  const std::list<std::unique_ptr<COVRequestData>>& GetRequestDataList() const { return items_; }

 private:
  std::list<std::unique_ptr<COVRequestData>> items_;
  std::uint8_t commandType_ = kCommandNone;
};
