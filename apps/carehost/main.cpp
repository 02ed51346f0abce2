/*
 * Hands the command line to carehost::RunApplication and exits with its status.
 */
#include "apps/carehost/main_window.h"

int main(int argc, char** argv) { return carehost::RunApplication(argc, argv); }
