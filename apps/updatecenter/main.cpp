/*
 * Passes the command line to RunApplication and exits with its status.
 */
#include "apps/updatecenter/main_window.h"

int main(int argc, char** argv) { return updatecenter::RunApplication(argc, argv); }
