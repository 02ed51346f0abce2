// Framework records made as the framework makes them: by a device communication manager that runs on the shipped
// definitions, through the framework's factory, so that each has a property tree laid out like a device's.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "netsetup/devices/api/ecm.h"
#include "netsetup/framework/devices/api/nif_info.h"

namespace framework_test {

std::string Text(const COVString& text);

class RecordMaker {
 public:
  RecordMaker();
  ~RecordMaker();
  RecordMaker(const RecordMaker&) = delete;
  RecordMaker& operator=(const RecordMaker&) = delete;

  struct Release {
    void operator()(COVEFWNIFInfo* record) const { record->Destroy(false); }
  };
  using Record = std::unique_ptr<COVEFWNIFInfo, Release>;
  // A fresh record, owned by the caller.
  Record Make();

  COVECM& Manager() { return manager_; }

 private:
  COVECM manager_;
  COVEFWNIFInfoFactory factory_;
  IOVECMCallbackIF receiver_;
};

// Cases that each take a fresh record from one maker, which the whole suite shares: starting a device communication
// manager on the shipped definitions costs far more than a case.
class RecordTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { maker = std::make_unique<RecordMaker>(); }
  static void TearDownTestSuite() { maker.reset(); }

  static inline std::unique_ptr<RecordMaker> maker;
  RecordMaker::Record record = maker->Make();
};

// Device properties of the kinds the device layer stores.
void SetNumber(COVEFWNIFInfo& record, const char* path, std::uint32_t value);
void SetByte(COVEFWNIFInfo& record, const char* path, std::uint8_t value);
void SetText(COVEFWNIFInfo& record, const char* path, const char* value);
void SetAddress(COVEFWNIFInfo& record, const char* path, const char* dotted);

}  // namespace framework_test
