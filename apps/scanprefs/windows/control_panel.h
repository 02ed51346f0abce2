// The main window: the scanner pop-up, the choice of connection, and the local or the network view.
#pragma once

#include <memory>

class CNetworkUtl;

// Runs the window until the user ends the program. The answer is the exit status.
int RunControlPanel(CNetworkUtl* network);
