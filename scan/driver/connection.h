// Whether a scanner is to be reached by cable or over the network.
#pragma once

#include <string>

#include "scan/shared/api/reg_info.h"

namespace PMDD {

enum class ConnectionType { kLocal, kNetwork, kRefused };

// What the stored settings say: the user's, or else the machine's. A user's file with a blank record is deleted, so
// that the machine's settings apply from now on; kRefused when that fails.
ConnectionType GetConnectionType(const RegInfo& reg);

// The settings utility's choice for one start of a data source, which overrides the stored one.
class TemporaryConnection {
 public:
  explicit TemporaryConnection(const FSSpec& dataSourceFile);

  ConnectionType Override(ConnectionType stored) const;
  // A choice that has failed must not stay in force.
  void Forget(ConnectionType failed) const;

 private:
  std::string key_;
};

}  // namespace PMDD
