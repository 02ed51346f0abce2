// The records that the pull parser keeps of open elements, attributes, namespace declarations and entities. They live
// in tables that the parser allocates once, and point into its buffers and into one another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "net/base/api/pxp_object.h"

class PXP_NamespaceInfo : public PXP_Object {
 public:
  static constexpr std::size_t kMaxPrefix = 16;
  static constexpr std::size_t kMaxURI = 128;

  PXP_NamespaceInfo() = default;
  PXP_NamespaceInfo(const PXP_NamespaceInfo&) = delete;
  PXP_NamespaceInfo& operator=(const PXP_NamespaceInfo&) = delete;

  const char* getPrefix() const { return prefix_; }  // Null for a default declaration.
  const char* getNamespaceURI() const { return uri_; }
  char* getPrefixBuf() { return prefixBuf_; }
  char* getNamespaceBuf() { return uriBuf_; }

  // An empty prefix declares the default namespace. False, and nothing kept, when either is too long.
  bool setNamespace(std::string_view prefix, std::string_view uri);

 private:
  const char* prefix_ = nullptr;
  const char* uri_ = nullptr;
  char prefixBuf_[kMaxPrefix + 1] = {};
  char uriBuf_[kMaxURI + 1] = {};
};

// Entities are not declared through this parser, so none of these is ever in use; the type names what an element
// would have begun in.
class PXP_EntityInfo : public PXP_Object {
 public:
  static constexpr std::size_t kMaxName = 21;
  static constexpr std::size_t kMaxValue = 63;

  const char* getEntityName() const { return name_; }
  const char* getEntityValue() const { return value_; }
  void setReturnChar(const char* position) { returnChar_ = position; }
  const char* getReturnChar() {  // Hands the position over once.
    const char* const position = returnChar_;
    returnChar_ = nullptr;
    return position;
  }
  bool isReplacing() const { return replacing_; }
  void setReplacing(bool replacing) { replacing_ = replacing; }
  void setPrevEntity(PXP_EntityInfo* previous) { previous_ = previous; }
  PXP_EntityInfo* getPrevEntity() const { return previous_; }

 private:
  char name_[kMaxName + 1] = {};
  char value_[kMaxValue + 1] = {};
  const char* returnChar_ = nullptr;
  PXP_EntityInfo* previous_ = nullptr;
  bool replacing_ = false;
};

class PXP_ElementInfo : public PXP_Object {
 public:
  static constexpr std::size_t kMaxLocalName = 32;

  const char* getLocalName() const { return localName_; }
  std::int32_t getXMLNSNum() const { return xmlnsNum_; }  // The declarations made on this element.
  const PXP_NamespaceInfo* getNamespaceInfo() const { return namespace_; }
  const PXP_EntityInfo* getRepTextInfo() const { return repText_; }
  const char* getPrefix() const { return namespace_ ? namespace_->getPrefix() : nullptr; }
  const char* getNamespaceURI() const { return namespace_ ? namespace_->getNamespaceURI() : nullptr; }

  void setInfo(const PXP_NamespaceInfo* space, std::int32_t xmlnsNum, const PXP_EntityInfo* repText) {
    namespace_ = space;
    xmlnsNum_ = xmlnsNum;
    repText_ = repText;
  }
  bool setLocalName(std::string_view name);  // False, and nothing kept, when it is too long.

 private:
  char localName_[kMaxLocalName + 1] = {};
  std::int32_t xmlnsNum_ = 0;
  const PXP_NamespaceInfo* namespace_ = nullptr;
  const PXP_EntityInfo* repText_ = nullptr;
};

// Name and value are zero-terminated texts in the parser's buffers. A prefixed ("global") attribute's name is its
// local part.
class PXP_AttributeInfo : public PXP_Object {
 public:
  PXP_AttributeInfo() = default;
  PXP_AttributeInfo(const PXP_AttributeInfo& other) : PXP_Object() { *this = other; }
  PXP_AttributeInfo& operator=(const PXP_AttributeInfo&) = default;

  const char* getAttrName() const { return name_; }
  const char* getAttrValue() const { return value_; }
  bool isGlobalAttr() const { return prefixed_; }
  const PXP_NamespaceInfo* getNSInfo() const { return namespace_; }

  void setAttrName(const char* name) { name_ = name; }
  void setNSInfo(const PXP_NamespaceInfo* space) { namespace_ = space; }
  void setAttribute(const char* name, const char* value, bool prefixed, const PXP_NamespaceInfo* space) {
    name_ = name;
    value_ = value;
    prefixed_ = prefixed;
    namespace_ = space;
  }

 private:
  const char* name_ = nullptr;
  const char* value_ = nullptr;
  bool prefixed_ = false;
  const PXP_NamespaceInfo* namespace_ = nullptr;
};
