// The process harness itself: several children at once, their pipes, the time-out and the kill.

#include <gtest/gtest.h>
#include <signal.h>

#include "tests/support/Process.h"

namespace {

using namespace std::chrono_literals;
using testing_support::Process;

TEST(ProcessTest, ChildrenRunAtOnceAndEachKeepsItsOwnStreams) {
    // Two shells that each wait for a line of their own: neither can finish unless both run at once.
    auto a = Process::Start({"/bin/sh", "-c", "read x; echo \"a got $x\"; echo a-log >&2; exit 3"});
    auto b = Process::Start({"/bin/sh", "-c", "echo b-ready; read x; echo \"b got $x\""});
    ASSERT_TRUE(b->WaitFor("b-ready", 10s));
    EXPECT_TRUE(a->Write("one\n"));
    EXPECT_TRUE(b->Write("two\n"));
    auto exits = testing_support::WaitAll({a.get(), b.get()}, 20s);
    EXPECT_EQ(exits[0].code, 3);
    EXPECT_EQ(exits[0].out, "a got one\n");
    EXPECT_EQ(exits[0].err, "a-log\n");
    EXPECT_EQ(exits[1].code, 0);
    EXPECT_EQ(exits[1].out, "b-ready\nb got two\n");
    EXPECT_FALSE(exits[0].timedOut || exits[1].timedOut);
}

TEST(ProcessTest, TimeOutKillsAndSignalsReachTheChild) {
    auto hung = Process::Start({"/bin/sleep", "60"});
    const auto hungExit = hung->Wait(200ms);
    EXPECT_TRUE(hungExit.timedOut);
    EXPECT_EQ(hungExit.signal, SIGKILL);

    // The child's signal handling starts at the defaults whatever this process ignores.
    ::signal(SIGTERM, SIG_IGN);
    auto term = Process::Start({"/bin/sleep", "60"});
    ::signal(SIGTERM, SIG_DFL);
    EXPECT_TRUE(term->Running());
    term->Signal(SIGTERM);
    const auto termExit = term->Wait(10s);
    EXPECT_FALSE(termExit.timedOut);
    EXPECT_EQ(termExit.signal, SIGTERM);
    EXPECT_EQ(termExit.code, -1);
}

TEST(ProcessTest, WritingToAChildThatStoppedReadingFailsWithoutASignal) {
    auto p = Process::Start({"/bin/sh", "-c", "exec 0<&-; echo closed; sleep 5"});
    ASSERT_TRUE(p->WaitFor("closed", 10s));
    EXPECT_FALSE(p->Write(std::string(1 << 20, 'x')));  // would raise SIGPIPE and end the test program
    p->Kill();
    EXPECT_EQ(p->Wait(10s).signal, SIGKILL);
}

TEST(ProcessTest, AProgramThatCannotStartIsReported) {
    EXPECT_THROW(Process::Start({"/nonexistent/program"}), std::runtime_error);
}

}  // namespace
