#include "platform/core/instance_lock.h"

#include <QTemporaryDir>

#include <csignal>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::InstanceLock;

TEST(InstanceLock, SecondHolderIsRefusedUntilTheFirstReleases) {
    QTemporaryDir dir;
    InstanceLock first("Mervale", dir.path());
    ASSERT_TRUE(first.acquire());
    EXPECT_TRUE(first.acquire());  // holding it already
    InstanceLock second("Mervale", dir.path());
    EXPECT_FALSE(second.acquire());
    InstanceLock other("Other", dir.path());
    EXPECT_TRUE(other.acquire());
    first.release();
    EXPECT_TRUE(second.acquire());
}

TEST(InstanceLock, KilledHolderNeverBlocksTheNextStart) {
    QTemporaryDir dir;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        InstanceLock lock("Mervale", dir.path());
        char ok = lock.acquire() ? 1 : 0;
        (void)!write(ready[1], &ok, 1);
        pause();
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 1);
    InstanceLock mine("Mervale", dir.path());
    EXPECT_FALSE(mine.acquire());
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_TRUE(mine.acquire());
    close(ready[0]);
    close(ready[1]);
}
