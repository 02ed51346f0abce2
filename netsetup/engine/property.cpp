#include "netsetup/engine/api/property.h"

#include <string>
#include <string_view>

#include "netsetup/engine/api/cm_api.h"
#include "netsetup/engine/api/module_controller.h"

namespace {

constexpr net::Module kUnit{"OVCMApi", "OVProperty"};
constexpr net::Module kCollectionUnit{"OVCMApi", "OVPropertyCollection"};

}  // namespace

COVProperty::COVProperty(COVCMApi* api, COVProperty* parent) : COVApiObject(api), parent_(parent) {}

COVProperty::~COVProperty() {
  if (children_) {
    COVPropertyCollection* const children = std::exchange(children_, nullptr);
    children->Destroy();
  }
}

void COVProperty::Destroy() try {
  COVModuleController* controller = getModuleController();
  if (!controller) net::Throw<EOVNullObjectException>(kUnit);
  controller->DeleteProperty(this);
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

COVPropertyCollection* COVProperty::Children() {
  if (children_) return children_;
  COVCMApi* api = GetApi();
  if (!api) net::Throw<EOVNullObjectException>(kUnit);
  children_ = api->CreatePropertyCollection(this);
  if (!children_) net::Throw<EOVMemoryAllocException>(kUnit);
  return children_;
}

bool COVProperty::IsEmpty() const try {
  if (GetValueType() != OV_VALUE_TYPE_EMPTY) return false;
  if (!children_) return true;
  for (COVPropertyConstIterator it = children_->ConstIterator(); !it.IsDone(); it.Next()) {
    if (!it.Current()->IsEmpty()) return false;
  }
  return true;
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

bool COVProperty::IsModify() const try {
  if (COVVariant::IsModify()) return true;
  if (!children_) return false;
  for (COVPropertyConstIterator it = children_->ConstIterator(); !it.IsDone(); it.Next()) {
    if (it.Current()->IsModify()) return true;
  }
  return false;
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

void COVProperty::Clear() try {
  COVVariant::Clear();
  if (!children_) return;
  if (variable_) {
    children_->RemoveAll();
    return;
  }
  for (COVPropertyIterator it = children_->Iterator(); !it.IsDone(); it.Next()) it.Current()->Clear();
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

void COVProperty::ResetModify() try {
  COVVariant::ResetModify();
  if (!children_) return;
  for (COVPropertyIterator it = children_->Iterator(); !it.IsDone(); it.Next()) it.Current()->ResetModify();
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

COVProperty* COVProperty::Properties(const char* name) const try {
  return children_ ? children_->GetAt(name) : nullptr;
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

COVProperty* COVProperty::Add(const char* name) try { return Children()->Add(name); } catch (...) {
  net::ConvertAtBorder(kUnit);
}

void COVProperty::RemoveAt(const char* name) try {
  if (children_) children_->RemoveAt(name);
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

void COVProperty::RemoveAll() try {
  if (children_) children_->RemoveAll();
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

COVPropertyIterator COVProperty::Iterator() { return children_ ? children_->Iterator() : COVPropertyIterator(); }

COVPropertyConstIterator COVProperty::ConstIterator() const {
  return children_ ? children_->ConstIterator() : COVPropertyConstIterator();
}

std::int32_t COVProperty::GetCount() const { return children_ ? children_->GetCount() : 0; }

COVProperty* COVProperty::PathToProperty(const char* path, bool create) try {
  std::string_view rest = path ? path : "";
  COVProperty* current = this;
  COVProperty* result = nullptr;
  while (!rest.empty()) {
    const std::size_t dot = rest.find('.');
    if (dot == 0) return nullptr;  // A leading dot, or two in a row, name nothing.
    const std::string segment(rest.substr(0, dot));
    rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    if (current->auto_ && !current->children_) current->AllocPropertyTreeChildren();
    COVProperty* child = current->Properties(segment.c_str());
    if (!child) {
      if (!create) return nullptr;
      child = current->Add(segment.c_str());
    }
    result = current = child;
  }
  return result;
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

COVString COVProperty::GetPath() const try {
  COVString path = parent_ ? parent_->GetPath() : COVString();
  if (parent_) path += ".";
  path += name_;
  return path;
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

void COVProperty::copyMember(const COVProperty& source) {
  COVVariant::Copy(source, true);
  name_ = source.name_;
  variable_ = source.variable_;
  auto_ = source.auto_;
  definition_ = source.definition_;
}

void COVProperty::Marge(const COVProperty& source) try {
  if (&source == this) return;
  copyMember(source);
  for (COVPropertyConstIterator it = source.ConstIterator(); !it.IsDone(); it.Next()) {
    const COVProperty* child = it.Current();
    // A child whose name designates no node (empty, or with dots out of place) is passed over.
    if (COVProperty* target = PathToProperty(child->GetName(), true)) target->Marge(*child);
  }
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

COVProperty& COVProperty::operator=(const COVProperty& source) {
  Assign(source);
  return *this;
}

void COVProperty::Assign(const COVProperty& source) try {
  if (&source == this) return;
  copyMember(source);
  RemoveAll();
  for (COVPropertyConstIterator it = source.ConstIterator(); !it.IsDone(); it.Next()) {
    *Add(it.Current()->GetName()) = *it.Current();
  }
  onAssign(const_cast<COVProperty&>(source).GetObject());
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

COVString COVProperty::ToTraceString(std::int32_t depth, const char* label) const try {
  COVString text;
  for (std::int32_t i = 0; i < depth; ++i) text += '\t';
  if (name_.GetLength() == 0) {
    text += label ? label : "<root>";
  } else {
    text += name_;
    text += "=";
    text += COVVariant::ToTraceString();
  }
  text += '\n';
  for (COVPropertyConstIterator it = ConstIterator(); !it.IsDone(); it.Next()) {
    text += it.Current()->ToTraceString(depth + 1, nullptr);
  }
  return text;
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

void COVProperty::AssignVariant(const COVVariant& value) {
  const _OV_VALUE_TYPE type = value.GetValueType();
  if (type != OV_VALUE_TYPE_VARIANT_PTR && type != OV_VALUE_TYPE_OBJECT) {
    COVVariant::operator=(value);
    return;
  }
  // A reference stands for the value at its end; the node takes that value, never the reference.
  COVVariant resolved;
  resolved.Assign(value);
  COVVariant::Copy(resolved, false);
  SetModify(true);
}

void COVProperty::AllocPropertyTree(COVXmlElement* element) try {
  definition_ = element;
  if (!element) return;
  variable_ = element->GetAttributeBooleanValue("variable", false);
  auto_ = element->GetAttributeBooleanValue("auto", false);
  if (!variable_ && !auto_) AllocPropertyTreeChildren();
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

void COVProperty::AllocPropertyTreeChildren() try {
  if (!definition_ || !definition_->GetChildNodes()) return;
  for (IOVXmlNode* node : *definition_->GetChildNodes()) {
    COVXmlElement* element = net::AsElement(node);
    if (!element || !(element->GetNodeName() == "Property")) continue;
    Add(element->GetAttribute("name"))->AllocPropertyTree(element);
  }
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

void COVPropertyCollection::Destroy() try {
  COVModuleController* controller = getModuleController();
  if (!controller) net::Throw<EOVNullObjectException>(kCollectionUnit);
  controller->DeletePropertyCollection(this);
} catch (...) {
  net::ConvertAtBorder(kCollectionUnit);
}

COVProperty* COVPropertyCollection::onNew(const char* name) {
  COVCMApi* api = GetApi();
  if (!api) net::Throw<EOVNullObjectException>(kCollectionUnit);
  COVProperty* node = api->CreateProperty(owner_);
  if (node) node->SetName(name);
  return node;
}

void COVPropertyCollection::onDelete(COVProperty* node) { node->Destroy(); }

COVProperty* COVPropertyCollection::onAppend(const char* name, COVProperty* source) {
  if (!source) net::Throw<EOVNullObjectException>(kCollectionUnit);
  COVProperty* target = findKey(name);
  if (!target) target = Made(onNew(name));
  *target = *source;
  return target;
}
