// A device's values as a tree of named, typed nodes, addressed by dotted paths ("OVPC.00_0010.IPAddress") and shaped
// by the "Property" elements of the definitions. Nodes are made and released only through the engine.
#pragma once

#include <cstdint>

#include "net/base/api/string.h"
#include "net/base/api/variant.h"
#include "net/base/api/xml_element.h"
#include "netsetup/base/api/object_list.h"
#include "netsetup/engine/api/api_object.h"

class COVPropertyIterator : public TOVObjectListIterator<COVProperty> {
 public:
  using TOVObjectListIterator<COVProperty>::TOVObjectListIterator;
};
class COVPropertyConstIterator : public TOVObjectListConstIterator<COVProperty> {
 public:
  using TOVObjectListConstIterator<COVProperty>::TOVObjectListConstIterator;
};

// A node is its own value. It is never deleted through COVVariant, whose destructor is not virtual.
class COVProperty : public COVVariant, public COVApiObject, public IOVVariantObjectIF {
 public:
  COVProperty(COVCMApi* api, COVProperty* parent);
  COVProperty(const COVProperty&) = delete;
  ~COVProperty() override;

  // The value-only operations of the variant, beside the tree forms below.
  using COVVariant::Assign;
  using COVVariant::Set;

  // Hands the node back to the engine, which releases it and its subtree.
  virtual void Destroy();
  virtual const COVString& GetName() const { return name_; }
  // The key under which the parent finds the node stays.
  virtual void SetName(const char* name) { name_ = name; }
  virtual bool GetVariable() const { return variable_; }
  virtual void SetVariable(bool variable) { variable_ = variable; }
  bool GetAuto() const { return auto_; }
  COVProperty* GetParent() const { return parent_; }
  COVXmlElement* GetDefinition() const { return definition_; }
  // Over the subtree. None of these builds the children of an auto node.
  virtual bool IsEmpty() const;
  virtual bool IsModify() const;
  virtual void Clear();  // Values go; a variable node's children go too.
  virtual void ResetModify();
  // A direct child by its key, or null.
  virtual COVProperty* Properties(const char* name) const;
  // A new direct child; an empty name takes the number of children. A key in use throws EOVInvalidParamException.
  virtual COVProperty* Add(const char* name);
  virtual void RemoveAt(const char* name);
  virtual void RemoveAll();
  virtual COVPropertyIterator Iterator();
  virtual COVPropertyConstIterator ConstIterator() const;
  virtual std::int32_t GetCount() const;
  // The node below this one that the path names, or null; with `create` missing nodes are added on the way.
  virtual COVProperty* PathToProperty(const char* path, bool create);
  // The names from the root down, joined by dots; an unnamed root gives a leading dot.
  virtual COVString GetPath() const;
  // Lays the source's subtree over this one: the source wins where it has a node.
  virtual void Marge(const COVProperty& source);
  virtual COVProperty& operator=(const COVProperty& source);
  // A deep copy: value, flags, name and subtree.
  virtual void Assign(const COVProperty& source);
  virtual void* GetObject() { return this; }
  virtual COVString ToTraceString(std::int32_t depth, const char* label) const;
  using COVVariant::ToTraceString;

  _OV_VALUE_TYPE GetObjectValueType() const override { return GetValueType(); }
  void AssignVariant(const COVVariant& value) override;
  void ToVariant(COVVariant& out) const override { out = *this; }

  // Building from a definition element: flags at once, children unless the node is variable or auto.
  virtual void AllocPropertyTree(COVXmlElement* element);
  virtual void AllocPropertyTreeChildren();

  // Hooks: just before the engine releases the node, and at the end of Assign with the source's GetObject().
  virtual void onDestroy() {}
  virtual void onAssign(void* /*source*/) {}

 protected:
  void copyMember(const COVProperty& source);

 private:
  COVPropertyCollection* Children();  // Made on first use.

  COVString name_;
  COVPropertyCollection* children_ = nullptr;
  COVProperty* const parent_;
  bool variable_ = false;
  bool auto_ = false;
  COVXmlElement* definition_ = nullptr;
};

class COVPropertyCollection
    : public COVApiObject,
      public TOVStringKeyCollection<COVProperty, COVPropertyIterator, COVPropertyConstIterator> {
  using Collection = TOVStringKeyCollection<COVProperty, COVPropertyIterator, COVPropertyConstIterator>;

 public:
  COVPropertyCollection(COVCMApi* api, COVProperty* owner) : COVApiObject(api), owner_(owner) {}
  ~COVPropertyCollection() override = default;

  using COVApiObject::operator=;
  virtual void Destroy();
  COVProperty* GetOwner() const { return owner_; }
  virtual void onDestroy() {}

 protected:
  COVProperty* onNew(const char* name) override;
  void onDelete(COVProperty* node) override;
  COVProperty* onAppend(const char* name, COVProperty* source) override;

 private:
  COVProperty* owner_;
};
