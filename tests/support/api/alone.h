// For a case that needs what only a fresh process gives it: no threads of a window toolkit under a fork, no answer that
// code keeps for as long as it stays loaded.
#pragma once

namespace test {

// True when the current case is the only one this process runs, or the process was started for it alone: the case
// goes on. Among other cases it runs the case again in a process of its own, records a failure when that one fails,
// and answers false: the case ends there.
bool RunsAlone();

}  // namespace test
