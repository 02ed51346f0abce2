#include "netsetup/base/api/trace.h"

#include "net/base/api/date_time.h"

COVString COVDebugLogger::GetCurrentDateTimeString(bool /*flag*/) {
  COVDateTime now;
  now.GetSystemTime();
  COVString stem = now.GetDateString();
  stem.Replace("/", "");
  COVString time = now.GetTimeString();
  time.Replace(":", "");
  return stem += time += "_";
}
