#pragma once
// Work that must end within fixed bounds, run in a child process under
// resource limits: CPU seconds (RLIMIT_CPU; the kernel stops the child past
// them) and address space (RLIMIT_AS; an allocation past it fails). The child
// hands back a text for the parent to check. No clock is read: a case that
// would take minutes fails in a few CPU seconds, on any machine.

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <functional>
#include <new>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

struct BoundedRun {
    bool finished = false;  // the work ran to its end within the bounds
    std::string text;       // what the work handed back (what it threw, when it threw)
    std::string why;        // how the child ended otherwise
};

// Address space the process has mapped now, in bytes.
inline long long mappedBytes() {
    std::ifstream statm("/proc/self/statm");
    long long pages = 0;
    statm >> pages;
    return pages * ::sysconf(_SC_PAGESIZE);
}

// Runs work in a child that may spend cpuSeconds of CPU time and map
// moreBytes beyond what the test process has mapped already.
inline BoundedRun runBounded(const std::function<std::string()>& work, int cpuSeconds, long long moreBytes) {
    BoundedRun run;
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        run.why = "no pipe";
        return run;
    }
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        run.why = "no child";
        return run;
    }
    if (child == 0) {
        ::close(pipeFds[0]);
        const rlimit cpu{rlim_t(cpuSeconds), rlim_t(cpuSeconds) + 1};
        const rlim_t space = rlim_t(mappedBytes() + moreBytes);
        const rlimit memory{space, space};
        if (::setrlimit(RLIMIT_CPU, &cpu) != 0 || ::setrlimit(RLIMIT_AS, &memory) != 0) ::_exit(4);
        std::string text;
        int code = 0;
        try {
            text = work();
        } catch (const std::bad_alloc&) {
            code = 3;
        } catch (const std::exception& e) {
            text = std::string("threw: ") + e.what();
        }
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t n = ::write(pipeFds[1], text.data() + done, text.size() - done);
            if (n <= 0) ::_exit(5);
            done += std::size_t(n);
        }
        ::_exit(code);
    }
    ::close(pipeFds[1]);
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) != 0;)
        if (n > 0) run.text.append(buffer, std::size_t(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        run.finished = true;
    } else if (WIFEXITED(status)) {
        const int code = WEXITSTATUS(status);
        run.why = code == 3   ? "ran out of its memory"
                  : code == 4 ? "its limits could not be set"
                              : "ended with code " + std::to_string(code);
    } else if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        run.why = signal == SIGXCPU || signal == SIGKILL ? "stopped past its CPU seconds"
                                                         : std::string("ended by ") + ::strsignal(signal);
    }
    return run;
}

}  // namespace testsupport
