// The namespaces of the framework's documents: one base, then a path per kind of document.
#pragma once

namespace ovefw {

#define OVEFW_NAMESPACE_BASE "http://www.olvex.example"

inline constexpr const char* kNamespaceBase = OVEFW_NAMESPACE_BASE;
inline constexpr const char* kConfigurationNamespace =
    OVEFW_NAMESPACE_BASE "/OlvexNet/EasyApplicationFramework/Configurations/1-0";
inline constexpr const char* kStringTableNamespace = OVEFW_NAMESPACE_BASE "/OlvexNet/Resource/Common/StringInfo/1-0";
inline constexpr const char* kResourceMapNamespace = OVEFW_NAMESPACE_BASE "/OlvexNet/Resource/Common/ResourceInfo/1-0";
inline constexpr const char* kHelpMapNamespace = OVEFW_NAMESPACE_BASE "/OlvexNet/Help/HelpInfo/1-0";

#undef OVEFW_NAMESPACE_BASE

}  // namespace ovefw
