// ScanPrefsTool: the scanner settings utility.
#include "apps/scanprefs/startup.h"

int main(int argc, char** argv) { return RunSettingUtility(argc, argv); }
