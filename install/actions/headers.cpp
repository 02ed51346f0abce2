// Every interface of the install actions, compiled once on its own.
#include "install/actions/api/apple_event_util.h"
#include "install/actions/api/install_act.h"
#include "install/actions/api/log_file.h"
#include "install/actions/api/process_util.h"
#include "install/actions/api/records.h"
#include "install/actions/api/remaining_time.h"
#include "install/actions/api/util.h"
