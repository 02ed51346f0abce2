/*
 * Puts one interface object behind calls that are also valid while none exists. Open makes the
 * object through IFConnectIF, the other calls pass on to it under a guard for the resource file,
 * and Close deletes it. Without an object they answer with false, zero, -1 or no error, or leave
 * the caller's buffer unwritten.
 */
#include "scan/iif/api/sa_scanner_if.h"

#include <utility>

CSAScannerIF::~CSAScannerIF() {
  if (object_) Close();
}

bool CSAScannerIF::Open() {
  // A second Open keeps the object that is there, which would otherwise be lost.
  if (object_) return true;
  return IFConnectIF(asApplication_, &object_);
}

// The object goes once: deleting it also clears g_CIF when it is the one made last.
bool CSAScannerIF::Close() {
  // object_ is null before the destructor runs, and a repeated Close deletes null, which does
  // nothing.
  delete std::exchange(object_, nullptr);
  return true;
}

IFError CSAScannerIF::GetLastError() {
  // The guard is made before the object is called and lasts until the result has been taken.
  const platform::ResFileGuard guard(own_);
  return object_ ? object_->GetLastError() : kIFNoError;
}

bool CSAScannerIF::CreateDataSourceList(bool ownScannersOnly, bool standAloneOnly) {
  const platform::ResFileGuard guard(own_);
  return object_ && object_->CreateDataSourceList(ownScannersOnly, standAloneOnly);
}

std::int32_t CSAScannerIF::GetDataSourceNum() {
  const platform::ResFileGuard guard(own_);
  return object_ ? object_->GetDataSourceNum() : 0;
}

void CSAScannerIF::GetProductName(std::int32_t index, char* productName) {
  const platform::ResFileGuard guard(own_);
  if (object_) object_->GetProductName(index, productName);
}

void CSAScannerIF::GetDSFileName(std::int32_t index, char* fileName) {
  const platform::ResFileGuard guard(own_);
  if (object_) object_->GetDSFileName(index, fileName);
}

void CSAScannerIF::GetModelName(const char* productName, char* modelName) {
  const platform::ResFileGuard guard(own_);
  if (object_) object_->GetModelName(productName, modelName);
}

std::int16_t CSAScannerIF::GetDataSourceIndex(const char* productName) {
  const platform::ResFileGuard guard(own_);
  return object_ ? object_->GetDataSourceIndex(productName) : std::int16_t{-1};
}
