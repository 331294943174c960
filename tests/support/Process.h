#pragma once
// Child processes for tests: start several programs at once (a host and its
// guests, say), each with its own pipes for standard input, output and error,
// talk to them while they run, and wait for each with a time-out that kills it.
//
//   auto host = testing_support::Process::Start({TollvaneBinary().string(), "play", "--profile", dir});
//   host->Write("frames 10\ncoins\n");
//   ASSERT_TRUE(host->WaitFor("coins ", std::chrono::seconds(30)));   // seen on standard output
//   host->CloseInput();                                              // end of input: the game quits
//   testing_support::Exit e = host->Wait(std::chrono::seconds(30));  // killed and marked timedOut past it
//   EXPECT_EQ(e.code, 0); EXPECT_EQ(e.out, ...); EXPECT_EQ(e.err, ...);
//
// - Output is read all the time by a thread of each process, so a child never
//   blocks on a full pipe; Out() and Err() are what arrived so far.
// - Each child runs in its own process group with default signal handling and
//   an empty signal mask; Signal() and Kill() reach the whole group.
// - A Process that is destroyed while its child still runs kills and reaps it:
//   a failing assertion never leaves a program behind.
// - Writing to a child that has closed its input fails (returns false); it
//   never raises SIGPIPE in the test.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace testing_support {

// How a child ended.
struct Exit {
    int code = -1;          // exit status, or -1 when it ended by a signal
    int signal = 0;         // the signal that ended it, 0 when it exited
    bool timedOut = false;  // Wait's time-out passed and the child was killed
    std::string out, err;   // everything it wrote to standard output and error
};

struct ProcessOptions {
    // Variables set (or, with an empty optional, removed) on top of this process's environment.
    std::map<std::string, std::optional<std::string>> env;
    std::filesystem::path cwd;  // empty: this process's working folder
    bool pipeInput = true;      // false: standard input is /dev/null
    bool unreadOutput = false;  // standard output is a pipe whose reading end is already closed
};

class Process {
public:
    enum class Stream { Out, Err };

    // Starts argv[0] (a path, not searched on PATH) with the arguments; throws
    // std::runtime_error when it cannot be started.
    static std::unique_ptr<Process> Start(const std::vector<std::string>& argv, const ProcessOptions& options = {});
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }

    // Writes to the child's standard input; false once it is closed or the child stopped reading.
    bool Write(std::string_view text);
    // Closes the child's standard input (the end of its input).
    void CloseInput();

    // Waits until `text` has appeared on the stream `times` times (counting from
    // its start), the stream was closed, or the time passed; true when it appeared.
    bool WaitFor(std::string_view text, std::chrono::milliseconds timeout, Stream stream = Stream::Out,
                 std::size_t times = 1);
    std::string Out() const;
    std::string Err() const;

    // Sends a signal to the child's process group.
    void Signal(int sig);
    void Kill() { Signal(9); }
    // True while the child has not been reaped and has not exited.
    bool Running();

    // Waits for the child to end; past the time-out it is killed and the result
    // says timedOut. The output is complete once Wait returns. Calling Wait
    // again returns the same result.
    Exit Wait(std::chrono::milliseconds timeout);

private:
    Process() = default;
    void Pump();
    bool Reap(bool block);
    void StopPump();

    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1, wake_[2] = {-1, -1};
    std::thread pump_;
    mutable std::mutex mu_;
    std::condition_variable changed_;
    std::string outText_, errText_;
    bool outClosed_ = false, errClosed_ = false;
    std::optional<int> status_;  // wait status once reaped
    bool timedOut_ = false;
};

// Waits for every process with one shared deadline (each past it is killed).
std::vector<Exit> WaitAll(const std::vector<Process*>& processes, std::chrono::milliseconds timeout);

// `tollvane play --profile PROFILE [extra...]` with HOME pointing at the profile's
// parent folder (so nothing touches the real user's files), input piped.
std::unique_ptr<Process> StartTollvane(const std::filesystem::path& profile,
                                       const std::vector<std::string>& extra = {}, ProcessOptions options = {});

}  // namespace testing_support
