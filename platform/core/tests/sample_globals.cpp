// Linked after the initialiser's own file, and still constructed before it runs.
#include <cstdlib>
#include <string>

std::string journalPath = std::string(std::getenv("OLVEX_HOME")) + "/journal";
