/*
 * Runs a child process with posix_spawnp and captures its two output streams through pipes.
 * runProcess builds the argument list, connects the write ends to the child's standard output and
 * error, closes its own copies, drains both pipes and only then waits for the child. That order
 * matters: waiting first could block forever on a child stuck at a full pipe. Pipe and FileActions
 * release their resources on every return.
 */
#include "process_runner.h"

#include <cerrno>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "test_emulator.h"

extern char** environ;

namespace fixture {

namespace {

class Pipe {
public:
    Pipe() { ok_ = ::pipe(ends_) == 0; }
    ~Pipe()
    {
        closeRead();
        closeWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    bool ok() const { return ok_; }
    int read() const { return ends_[0]; }
    int write() const { return ends_[1]; }
    void closeRead() { closeEnd(0); }
    void closeWrite() { closeEnd(1); }

private:
    void closeEnd(int end)
    {
        // The -1 marks an end as closed, so an explicit close and the destructor don't close the
        // same descriptor twice.
        if (ends_[end] >= 0)
            ::close(ends_[end]);
        ends_[end] = -1;
    }

    int ends_[2] = {-1, -1};
    bool ok_ = false;
};

class FileActions {
public:
    FileActions() { ::posix_spawn_file_actions_init(&actions_); }
    ~FileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

// Reads both pipes to their ends at once, so that a child filling one of them never waits for us.
void readBoth(Pipe& out, Pipe& err, ProcessResult& result)
{
    pollfd fds[2] = {{out.read(), POLLIN, 0}, {err.read(), POLLIN, 0}};
    std::string* into[2] = {&result.standardOutput, &result.standardError};
    int open = 2;
    char buffer[4096];
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        for (int i = 0; i < 2; ++i) {
            // poll skips negative descriptors, so a finished pipe stays in the array with -1. Any
            // event leads to a read, since a hang-up may still have data before the end.
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                into[i]->append(buffer, std::size_t(got));
            } else if (got == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

} // namespace

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& arguments)
{
    std::vector<std::string> command;
    for (const char* const* word = kTestEmulator; *word; ++word)
        command.emplace_back(*word);
    command.push_back(program);
    command.insert(command.end(), arguments.begin(), arguments.end());
    // argv points into the strings of command, so command must be complete and stay unchanged
    // until the spawn.
    std::vector<char*> argv;
    for (std::string& word : command)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    ProcessResult result;
    Pipe out, err;
    FileActions actions;
    if (!out.ok() || !err.ok())
        return result;
    ::posix_spawn_file_actions_adddup2(actions.get(), out.write(), STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(actions.get(), err.write(), STDERR_FILENO);
    ::posix_spawn_file_actions_addclose(actions.get(), out.read());
    ::posix_spawn_file_actions_addclose(actions.get(), err.read());
    pid_t child = 0;
    if (::posix_spawnp(&child, argv[0], actions.get(), nullptr, argv.data(), environ) != 0)
        return result;
    // A pipe reports its end only when all write ends are closed; with these still open readBoth
    // would never finish.
    out.closeWrite();
    err.closeWrite();
    readBoth(out, err, result);

    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return result;
    // A child killed by a signal has no exit status, so it keeps exited false and status -1.
    result.exited = WIFEXITED(status);
    result.status = result.exited ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace fixture
