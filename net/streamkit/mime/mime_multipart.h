// The body of a multipart entity: its delimiter lines and its parts.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <string>

#include "net/base/api/stream.h"
#include "net/streamkit/mime/mime_entity.h"

class COVMIMEMultipart {
 public:
  using PartList = std::list<COVMIMEPart*>;

  explicit COVMIMEMultipart(std::int32_t nesting = 0) : nesting_(nesting) {}
  COVMIMEMultipart(const COVMIMEMultipart&) = delete;
  COVMIMEMultipart& operator=(const COVMIMEMultipart&) = delete;
  virtual ~COVMIMEMultipart();

  virtual void Encode(IOVStream* stream);
  // True when the closing delimiter was reached. start -1 stands for 0.
  virtual bool Decode(IOVStream* stream, std::int32_t start);
  virtual void SetBoundary(const char* boundary);
  virtual const char* GetBoundary() const { return boundary_.c_str(); }
  virtual COVMIMEPart* AddPart();
  virtual COVMIMEPart* GetPart(const char* contentId) const;
  virtual PartList::const_iterator GetPartListBegin() const { return parts_.begin(); }
  virtual PartList::const_iterator GetPartListEnd() const { return parts_.end(); }
  virtual void initBoundarySerch(const char* pattern);
  virtual std::int32_t boundarySerch(IOVStream* stream, std::int32_t start);

  // True when the last Decode met its first delimiter and then broke off before the closing one.
  bool BrokeOff() const { return brokeOff_; }
  // The stream position where this body must end: a nested body lies within its part. -1: the end of the stream.
  void SetEnd(std::int32_t end) { end_ = end; }

 private:
  bool DecodeParts(IOVStream& stream, std::int32_t start);

  std::int32_t offset_ = 0;
  std::string pattern_;
  std::array<std::int32_t, 256> skip_{};
  PartList parts_;
  std::string boundary_;
  std::int32_t nesting_;
  std::int32_t end_ = -1;
  bool brokeOff_ = false;
};
