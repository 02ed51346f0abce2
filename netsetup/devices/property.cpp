#include <string>

#include "netsetup/devices/api/ecm.h"

namespace {

COVProperty* ChildOf(const COVProperty& node, const char* name) {
  COVProperty* child = nullptr;
  net::Succeeds([&] {
    if (name != nullptr && node.GetCount() > 0) child = node.Properties(name);
  });
  return child;
}

}  // namespace

COVProperty* COVECMProperty::GetConstProperty(const char* name) const { return ChildOf(*this, name); }

COVProperty* COVECMProperty::PathToConstProperty(const char* path) const {
  if (path == nullptr || *path == '\0' || *path == '.') return nullptr;
  const COVProperty* node = this;
  std::string_view rest(path);
  while (node != nullptr) {
    const std::size_t dot = rest.find('.');
    const std::string component(rest.substr(0, dot));
    COVProperty* next = ChildOf(*node, component.c_str());
    if (dot == std::string_view::npos) return next;
    rest.remove_prefix(dot + 1);
    node = next;
  }
  return nullptr;
}

void COVECMProperty::RemoveProperty(const char* path, bool removeEmptyParents) {
  std::string rest = path ? path : "";
  while (!rest.empty()) {
    const std::size_t dot = rest.rfind('.');
    if (dot == 0) return;
    const std::string parentPath = dot == std::string::npos ? std::string() : rest.substr(0, dot);
    const std::string leaf = dot == std::string::npos ? rest : rest.substr(dot + 1);
    COVProperty* parent = parentPath.empty() ? nullptr : PathToProperty(parentPath.c_str(), false);
    if (parent != nullptr) {
      parent->RemoveAt(leaf.c_str());
      if (parent->GetCount() > 0) return;
    }
    if (!removeEmptyParents) return;
    rest = parentPath;
  }
}
