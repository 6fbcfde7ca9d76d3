// Child processes (host/kit/process): what every host program uses to run
// ffmpeg, to probe plug-ins and to time the tool.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "host/kit/process.h"

// Names are found on PATH, and a failure is one line: what, how the child
// ended and its last line on standard error.
TEST(FxhostProcess, ChildrenAreFoundWaitedForAndDescribed) {
    struct Case {
        std::vector<std::string> argv;
        bool started, finished;
        std::string error;
    } cases[] = {
        {{"true"}, true, true, ""},
        {{"sh", "-c", "echo first >&2; echo 'last words' >&2; echo >&2; exit 3"}, true, false,
         "running sh failed (exit status 3): \"first\"; \"last words\""},
        {{"sh", "-c", "kill -TERM $$"}, true, false, "running sh was killed by signal 15 (SIGTERM)"},
        {{"/dev/null"}, false, false, "cannot run /dev/null: Permission denied"},
        {{"/bin/sh", "-c", "exit 0"}, true, true, ""},
        {{"fxhost-no-such-program"}, false, false,
         "cannot run fxhost-no-such-program: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv[0] + (c.argv.size() > 2 ? " " + c.argv[2] : ""));
        ChildProcess child;
        std::string error;
        ASSERT_EQ(childStart(c.argv, -1, -1, &child, &error), c.started) << error;
        if (!c.started) {
            EXPECT_EQ(error, c.error);
            continue;
        }
        EXPECT_EQ(childFinish(&child, "running ", &error), c.finished);
        if (!c.finished) {
            EXPECT_EQ(error, c.error);
        }
        EXPECT_EQ(child.pid, -1);
        EXPECT_EQ(child.errFd, -1);
    }
}

// A copy of this process ends as it ends; a signal has its C name.
TEST(FxhostProcess, CopiesOfTheProcessEndAsTheyEnd) {
    for (int how : {0, 7, SIGKILL}) {
        ChildProcess child;
        std::string error;
        ASSERT_TRUE(childFork(&child, "copy", &error)) << error;
        if (child.pid == 0) {
            if (how == SIGKILL) raise(SIGKILL);
            _exit(how);
        }
        struct rusage ru = {};
        int status = childWait(&child, &ru);
        EXPECT_EQ(child.pid, -1);
        if (how == SIGKILL) {
            ASSERT_TRUE(WIFSIGNALED(status));
            EXPECT_EQ(signalName(WTERMSIG(status)), "SIGKILL");
        } else {
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), how);
        }
    }
    EXPECT_EQ(signalName(SIGSEGV), "SIGSEGV");
}
