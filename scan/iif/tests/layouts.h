// The interface object in each of its layouts, made as its real callers make it.
#pragma once

#include <gmock/gmock.h>

#include <memory>
#include <vector>

#include "platform/core/api/bundle.h"
#include "platform/core/api/clock.h"
#include "scan/iif/api/iif.h"
#include "scan/uibridge/api/ui_bridge.h"
#include "tests/support/api/folders.h"

inline platform::BundlePtr BridgeBundle() { return platform::OpenBundle(test::Component(bridge::kBundleName)); }

template <class Layout>
std::unique_ptr<Layout> Connect(bool asApplication) {
  bool (*connect)(bool, Layout**) = nullptr;
  if constexpr (std::is_same_v<Layout, IIF>) {
    connect = IFConnectIF;
  } else if (!BridgeBundle()->Bind("IFConnectIF", connect)) {
    throw std::runtime_error("TwainUiBridge does not load");
  }
  Layout* object = nullptr;
  EXPECT_TRUE(connect(asApplication, &object));
  return std::unique_ptr<Layout>(object);
}

using Layouts = testing::Types<IIF, bridge::IIF>;
using Codes = std::vector<std::uint32_t>;

// Disposes of the list.
inline Codes TakeList(Handle list) {
  const platform::OwnedHandle owner(list);
  return {ListItems(list).begin(), ListItems(list).end()};
}

// The driver asks the scanner for its buttons once a second at most.
inline void AwaitButtonPoll() { platform::SleepFor(std::chrono::milliseconds(1100)); }

inline TW_IDENTITY Identity(std::string_view productName) {
  TW_IDENTITY identity{.ProtocolMajor = 1, .ProtocolMinor = 9, .SupportedGroups = DG_CONTROL | DG_IMAGE};
  twain::SetText(identity.ProductName, productName);
  return identity;
}
