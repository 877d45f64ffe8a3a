#ifndef QEL_TESTS_WRITER_HISTORY_KILLEDWRITER_H
#define QEL_TESTS_WRITER_HISTORY_KILLEDWRITER_H

/*
 * A writer that dies where it stands: the work runs in a process of its own, which sends back what the work returns
 * and then waits to be killed, its history still open and whatever it had not committed still uncommitted.
 */
#include <signal.h>
#include <stdint.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

/* The work's report in report; false if the process could not be made, or stopped before the whole report came. */
inline bool KilledWriter_run(const std::function<std::string()> &work, std::string *report)
{
    int reports[2];
    if (pipe(reports) != 0) {
        return false;
    }
    const pid_t child = fork();
    if (child == -1) {
        close(reports[0]);
        close(reports[1]);
        return false;
    }
    if (child == 0) {
        close(reports[0]);
        const std::string text = work();
        const uint32_t length = (uint32_t)text.size();
        (void)!write(reports[1], &length, sizeof(length));
        (void)!write(reports[1], text.data(), text.size());
        pause();
        _exit(0);
    }
    close(reports[1]);
    uint32_t length = 0;
    bool whole = read(reports[0], &length, sizeof(length)) == (ssize_t)sizeof(length);
    report->assign(whole ? length : 0, '\0');
    for (size_t got = 0; whole && got < report->size();) {
        const ssize_t n = read(reports[0], &(*report)[got], report->size() - got);
        whole = n > 0;
        got += whole ? (size_t)n : 0;
    }
    kill(child, SIGKILL);
    int status = 0;
    const bool reaped = waitpid(child, &status, 0) == child;
    close(reports[0]);
    return whole && reaped;
}

#endif
