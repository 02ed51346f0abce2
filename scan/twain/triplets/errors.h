// What the scan engine's errors mean to a TWAIN host.
#pragma once

#include "scan/core/api/errors.h"
#include "scan/twain/capabilities/host_container.h"

// A cancel, and a condition that the user has been shown and can put right, give TWCC_SUCCESS.
Condition ConvertErrorCodeToConditionCode(ScErrCode error);

// The connection is in doubt, so nothing more should be sent to the scanner.
bool IsDeviceError(ScErrCode error);

// The source can go on; after any other error it asks to be closed.
bool IsRecoverable(ScErrCode error);
