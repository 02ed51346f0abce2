// The values the user entered for a device, kept in a second property tree beside the device's own: stored, read,
// compared with what the device reports, deleted, and turned into the device properties that SetDetail sends.
#include <string>

#include "net/base/api/byte_array.h"
#include "net/base/api/exception.h"
#include "net/base/api/lock.h"
#include "net/base/api/socket_address.h"
#include "netsetup/engine/api/module_controller.h"
#include "netsetup/framework/api/property_paths.h"
#include "netsetup/framework/api/query_border.h"
#include "netsetup/framework/devices/api/border.h"
#include "netsetup/framework/devices/api/nif_info.h"

namespace path = ovefw::path;
using ovefw::QueryBorder;

namespace {

constexpr net::Module kUnit{"OVEFW", "OVEFWNIFInfo"};

// The items that hold keys or passwords: overwritten before their tree lets them go.
constexpr const char* kSecretItems[] = {path::kUI_OVPC_WEPKeyInfo_WEPKey_0, path::kOVPC_00_0065_Password,
                                        path::kOVPC_00_006C_SecurityPassword};

const char* const kIPGroup[] = {path::kOVPC_00_0010_EnableIP, path::kOVPC_00_0010_NICAutoIP,
                                path::kOVPC_00_0010_IPAddress, path::kOVPC_00_0010_SubnetMask,
                                path::kOVPC_00_0010_Gateway};
const char* const kWirelessGroup[] = {path::kOVPC_00_0094_SSID,         path::kOVPC_00_0094_STAMode,
                                      path::kOVPC_00_0064_SecurityMode, path::kUI_OVPC_WEPKeyInfo_WEPKey_0,
                                      path::kOVPC_00_0065_Password,     path::kOVPC_00_006C_SecurityPassword};
const char* const kStorageGroup[] = {path::kOVPC_05_0013_ShaerdStorageNum_0_AccessAttribute,
                                     path::kOVPC_05_0013_ShaerdStorageNum_1_AccessAttribute};

// Overwrites a text value in place, so that the key's bytes do not linger once the node goes.
void Wipe(COVProperty* node) {
  if (node == nullptr || node->GetValueType() != OV_VALUE_TYPE_STRING) return;
  const std::int32_t length = node->GetString().GetLength();
  node->Set(std::string(static_cast<std::size_t>(length), '*').c_str(), OV_CHARSET_UTF8);
  node->Set("", OV_CHARSET_UTF8);
}

std::uint8_t Byte(const COVString& text) { return static_cast<std::uint8_t>(text.ToInt32(-1)); }

}  // namespace

// --- the tree ---

COVProperty* COVEFWNIFInfo::getSetupRootProperty() {
  if (m_pSetupRootProperty == nullptr) {
    COVModuleController* controller = getModuleController();
    if (controller == nullptr) return nullptr;
    m_pSetupRootProperty = controller->CreatePropertyTree();
  }
  return m_pSetupRootProperty;
}

COVProperty* COVEFWNIFInfo::getSetupProperty(const char* where, bool create) {
  if (where == nullptr) return nullptr;
  return QueryBorder<COVProperty*>(nullptr, [&]() -> COVProperty* {
    const net::ScopedLock held(Sync());
    COVProperty* root = create ? getSetupRootProperty() : m_pSetupRootProperty;
    return root ? root->PathToProperty(where, create) : nullptr;
  });
}

COVProperty* COVEFWNIFInfo::getConstSetupProperty(const char* where) const {
  return const_cast<COVEFWNIFInfo*>(this)->getSetupProperty(where, false);
}

void COVEFWNIFInfo::destroySetupTree() {
  const net::ScopedLock held(Sync());
  if (m_pSetupRootProperty == nullptr) return;
  for (const char* item : kSecretItems) Wipe(m_pSetupRootProperty->PathToProperty(item, false));
  COVProperty* tree = m_pSetupRootProperty;
  m_pSetupRootProperty = nullptr;
  tree->Destroy();
}

void COVEFWNIFInfo::ClearSetupProperty() {
  try {
    destroySetupTree();
  } catch (...) {
    net::ConvertAtBorder(net::Site(kUnit, 2159));
  }
  // The new tree is made at once; should that fail, it is made on its next use.
  QueryBorder<COVProperty*>(nullptr, [&] {
    const net::ScopedLock held(Sync());
    return getSetupRootProperty();
  });
}

bool COVEFWNIFInfo::getSetupPropertyValue(const char* where, COVVariant& value) const {
  return QueryBorder(false, [&] {
    const net::ScopedLock held(Sync());
    const COVProperty* node = getConstSetupProperty(where);
    if (node == nullptr) return false;
    value = *node;
    return true;
  });
}

COVString COVEFWNIFInfo::getSetupPropertyString(const char* where) const {
  return QueryBorder(COVString(""), [&] {
    const net::ScopedLock held(Sync());
    const COVProperty* node = getConstSetupProperty(where);
    return node ? node->ToString("") : COVString("");
  });
}

bool COVEFWNIFInfo::setSetupPropertyValue(const char* where, const COVVariant& value) {
  return QueryBorder(false, [&] {
    const net::ScopedLock held(Sync());
    COVProperty* node = getSetupProperty(where, true);
    if (node == nullptr) return false;
    static_cast<COVVariant&>(*node) = value;
    node->SetModify(true);
    return true;
  });
}

bool COVEFWNIFInfo::setSetupPropertyString(const char* where, const char* text) {
  return QueryBorder(false, [&] {
    const net::ScopedLock held(Sync());
    COVProperty* node = getSetupProperty(where, true);
    if (node == nullptr) return false;
    node->Set(text ? text : "", OV_CHARSET_UTF8);
    return true;
  });
}

// --- reading, storing, comparing, deleting ---

COVString COVEFWNIFInfo::GetSetupValue(const char* item) const {
  if (item == nullptr) return COVString("");
  if (IsExistSetupValue(item)) return getSetupPropertyString(item);
  return GetCurrentValue(item);
}

bool COVEFWNIFInfo::IsExistSetupValue(const char* item) const { return getConstSetupProperty(item) != nullptr; }

_OVEFW_RESULT COVEFWNIFInfo::SetSetupValue(const char* item, const char* value, COVString& msg) {
  return ovefw::devices::ResultOf([&] {
    if (const _OVEFW_RESULT result = CheckSetupValue(item, value, msg); result != OVEFW_RESULT_SUCCESS) return result;
    return setSetupPropertyString(item, value) ? OVEFW_RESULT_SUCCESS : OVEFW_RESULT_FAILED;
  });
}

bool COVEFWNIFInfo::ModifySetupValue(const char* item) const {
  if (item == nullptr) return false;
  return QueryBorder(false, [&] {
    const net::ScopedLock held(Sync());
    const COVProperty* setup = getConstSetupProperty(item);
    if (setup == nullptr) return false;
    const COVProperty* current = GetConstProperty(item);
    if (current == nullptr) return true;
    if (COVString(item) == path::kOVPC_00_0010_NICAutoIP) {
      const auto wanted = static_cast<std::uint16_t>(setup->ToString("").ToInt32(0));
      return ((wanted ^ current->ToUShort(0)) & 0x8007) != 0;
    }
    return !setup->Equals(*current);
  });
}

bool COVEFWNIFInfo::ModifySetupValues(_OVEFW_SETUP_ITEM_GROUP group) const {
  return QueryBorder(false, [&] {
    switch (group) {
      case OVEFW_SETUP_ITEM_GROUP_WIRELESS: {
        if (ModifySetupValue(path::kOVPC_00_0094_SSID) || ModifySetupValue(path::kOVPC_00_0094_STAMode) ||
            ModifySetupValue(path::kOVPC_00_0064_SecurityMode)) {
          return true;
        }
        const std::int32_t mode = GetSetupValue(path::kOVPC_00_0064_SecurityMode).ToInt32(0);
        if (mode == 1 || mode == 2) return ModifySetupValue(path::kUI_OVPC_WEPKeyInfo_WEPKey_0);
        if (mode >= 3 && mode <= 5) return ModifySetupValue(path::kOVPC_00_0065_Password);
        if (mode == 254) return ModifySetupValue(path::kOVPC_00_006C_SecurityPassword);
        return false;
      }
      case OVEFW_SETUP_ITEM_GROUP_IP_ADDRESS:
        if (ModifySetupValue(path::kOVPC_00_0010_NICAutoIP)) return true;
        if ((GetSetupValue(path::kOVPC_00_0010_NICAutoIP).ToInt32(0) & 0x8000) == 0) return false;
        return ModifySetupValue(path::kOVPC_00_0010_IPAddress) || ModifySetupValue(path::kOVPC_00_0010_SubnetMask) ||
               ModifySetupValue(path::kOVPC_00_0010_Gateway);
      case OVEFW_SETUP_ITEM_GROUP_SHARED_STORAGE:
        return ModifySetupValue(path::kOVPC_05_0013_ShaerdStorageNum_0_AccessAttribute);
      default: return false;
    }
  });
}

void COVEFWNIFInfo::DeleteSetupValue(const char* item) {
  if (item == nullptr) return;
  net::Succeeds([&] {
    const net::ScopedLock held(Sync());
    if (m_pSetupRootProperty == nullptr) return;
    COVProperty* node = m_pSetupRootProperty->PathToProperty(item, false);
    if (node == nullptr) return;
    Wipe(node);
    if (auto* root = dynamic_cast<COVECMProperty*>(m_pSetupRootProperty)) {
      root->RemoveProperty(item, true);
    } else if (COVProperty* parent = node->GetParent()) {
      parent->RemoveAt(node->GetName());
    }
  });
}

void COVEFWNIFInfo::DeleteSetupValues(_OVEFW_SETUP_ITEM_GROUP group) {
  auto remove = [&](const auto& items) {
    for (const char* item : items) DeleteSetupValue(item);
  };
  switch (group) {
    case OVEFW_SETUP_ITEM_GROUP_IP_ADDRESS: remove(kIPGroup); break;
    case OVEFW_SETUP_ITEM_GROUP_WIRELESS: remove(kWirelessGroup); break;
    case OVEFW_SETUP_ITEM_GROUP_SHARED_STORAGE: remove(kStorageGroup); break;
    default: break;
  }
}

// --- sending ---

_OVEFW_RESULT COVEFWNIFInfo::MakeSetupData(unsigned int category) {
  return ovefw::devices::ResultOf([&] {
    const net::ScopedLock held(Sync());
    auto send = [&](std::initializer_list<const char*> items) {
      for (const char* item : items) makeSendProperty(item);
    };
    if (category & 0x01) send({path::kOVPC_00_0069_EnableWirelessLAN});
    if (category & 0x02) {
      send({path::kOVPC_00_0094_802_11Mode, path::kOVPC_00_0094_STAMode, path::kOVPC_00_0094_SSID,
            path::kOVPC_00_0094_Channel, path::kOVPC_00_0096_Bandwidth});
    }
    if (category & 0x04) {
      send({path::kOVPC_WEPKeyInfo_SetupWEPKey, path::kOVPC_WEPKeyInfo_SetupCount, path::kOVPC_WEPKeyInfo_WEPKeyLength,
            path::kOVPC_WEPKeyInfo_WEPKey_0});
    }
    if (category & 0x08) send({path::kOVPC_00_0065_PasswordLength, path::kOVPC_00_0065_Password});
    if (category & 0x10) send({path::kOVPC_00_006C_SecurityPassword});
    if (category & 0x1E) {
      send({path::kOVPC_00_0064_AuthenticationAlgorithm, path::kOVPC_00_0064_SecurityMode,
            path::kOVPC_00_0064_DefaultWEPKey});
    }
    if (category & 0x20) {
      send({path::kOVPC_00_0010_EnableIP, path::kOVPC_00_0010_NICAutoIP, path::kOVPC_00_0010_IPAddress,
            path::kOVPC_00_0010_SubnetMask, path::kOVPC_00_0010_Gateway});
    }
    if (category & 0x40)
      send({path::kOVPC_05_0013_EnableShared, path::kOVPC_05_0013_ShaerdStorageNum_0_AccessAttribute});
    send({path::kOVPC_01_0001_PrinterService});
    return OVEFW_RESULT_SUCCESS;
  });
}

void COVEFWNIFInfo::makeSendProperty(const char* where) {
  const net::ScopedLock held(Sync());
  auto device = [&](const char* at) -> COVProperty& {
    COVProperty* node = GetProperty(at, true);
    if (node == nullptr) throw OVEFW_RESULT_FAILED;
    return *node;
  };
  COVProperty* target = &device(where);
  const COVProperty* setup = getConstSetupProperty(where);
  const COVString text = setup ? setup->ToString("") : COVString("");
  const COVString name(where);
  // The length of the WEP key as typed decides both the key's length and the security mode.
  auto wepKeyLength = [&]() -> std::uint8_t {
    const std::int32_t length = getSetupPropertyString(path::kUI_OVPC_WEPKeyInfo_WEPKey_0).GetLength();
    if (length == 5 || length == 10) return 5;
    if (length == 13 || length == 26) return 13;
    throw OVEFW_RESULT_FAILED;
  };

  if (name == path::kOVPC_00_0069_EnableWirelessLAN || name == path::kOVPC_00_0094_STAMode) {
    if (setup) target->Set(Byte(text));
  } else if (name == path::kOVPC_00_0094_802_11Mode || name == path::kOVPC_00_0064_DefaultWEPKey) {
    target->Set(static_cast<std::uint8_t>(0));
  } else if (name == path::kOVPC_00_0094_SSID) {
    if (setup) target->Set(text);
  } else if (name == path::kOVPC_00_0094_Channel) {
    target->Set(static_cast<std::uint16_t>(11));
  } else if (name == path::kOVPC_00_0096_Bandwidth || name == path::kOVPC_WEPKeyInfo_SetupWEPKey ||
             name == path::kOVPC_WEPKeyInfo_SetupCount) {
    target->Set(static_cast<std::uint16_t>(1));
  } else if (name == path::kOVPC_WEPKeyInfo_WEPKeyLength) {
    target->Set(wepKeyLength());
  } else if (name == path::kOVPC_WEPKeyInfo_WEPKey_0) {
    const COVString typed = getSetupPropertyString(path::kUI_OVPC_WEPKeyInfo_WEPKey_0);
    const std::int32_t length = typed.GetLength();
    COVByteArray key;
    if (length == 5 || length == 13) {
      key.Write(typed.Bytes(), length);
    } else if (length == 10 || length == 26) {
      std::uint8_t bytes[13] = {};
      if (typed.HexStringToByteArray(bytes, length / 2) != length / 2) throw OVEFW_RESULT_FAILED;
      key.Write(bytes, length / 2);
    } else {
      throw OVEFW_RESULT_FAILED;
    }
    target->Set(key);
  } else if (name == path::kOVPC_00_0065_PasswordLength) {
    // Only marked: the device takes the length from the key itself.
  } else if (name == path::kOVPC_00_0065_Password) {
    // The passphrase travels as the security password.
    target = &device(path::kOVPC_00_006C_SecurityPassword);
    if (setup) target->Set(text.Bytes(), text.GetLength());
  } else if (name == path::kOVPC_00_006C_SecurityPassword) {
    if (setup) target->Set(text.Bytes(), text.GetLength());
  } else if (name == path::kOVPC_00_0064_AuthenticationAlgorithm) {
    target->Set(static_cast<std::uint8_t>(4));
  } else if (name == path::kOVPC_00_0064_SecurityMode) {
    std::uint8_t mode = Byte(GetSetupValue(where));
    if (mode == 1 || mode == 2) {
      mode = wepKeyLength() == 5 ? 1 : 2;
    } else if (mode >= 3 && mode <= 5) {
      mode = 254;
    }
    target->Set(mode);
  } else if (name == path::kOVPC_00_0010_EnableIP || name == path::kOVPC_05_0013_EnableShared ||
             name == path::kOVPC_01_0001_PrinterService) {
    target->Set(static_cast<std::uint8_t>(1));
  } else if (name == path::kOVPC_00_0010_NICAutoIP) {
    if (setup) {
      auto method = static_cast<std::uint32_t>(text.ToInt32(0));
      // An automatic method switches on every automatic method that the interface supports.
      if ((method & 0x8000) == 0) method = number(path::kOVPC_00_0010_NICSupportIP) & 0x17;
      target->Set(method);
    }
  } else if (name == path::kOVPC_00_0010_IPAddress || name == path::kOVPC_00_0010_SubnetMask ||
             name == path::kOVPC_00_0010_Gateway) {
    if (setup) target->Set(setup->ToIPv4Address("0.0.0.0"));
  } else if (name == path::kOVPC_05_0013_ShaerdStorageNum_0_AccessAttribute) {
    if (setup) {
      target->Set(Byte(text));
      if (static_cast<std::uint8_t>(number(path::kOVPC_05_0013_ShaerdStorageNum)) >= 2) {
        COVProperty& second = device(path::kOVPC_05_0013_ShaerdStorageNum_1_AccessAttribute);
        second.Set(Byte(text));
        second.SetModify(true);
      }
    }
  } else {
    throw OVEFW_RESULT_FAILED;
  }
  target->SetModify(true);
}
