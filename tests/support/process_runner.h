#pragma once
// Starts a program of this build, as a user would from a shell, and collects what it printed
// and its exit status. A cross-built program runs through the build's emulator, as the test
// programs themselves do.

#include <string>
#include <vector>

namespace fixture {

struct ProcessResult {
    bool exited = false;   // false when it could not start or died by a signal
    int status = -1;
    std::string standardOutput;
    std::string standardError;
};

// Arguments are UTF-8; the program gets them unchanged, one by one.
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& arguments);

} // namespace fixture
