#pragma once

// Installs handlers for fatal signals that write a report with a backtrace to standard error
// and to a file under ${XDG_STATE_HOME:-$HOME/.local/state}/Zelq/, then end the process.
void installCrashReporter();
