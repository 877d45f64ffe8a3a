#ifndef QEL_TESTS_OSAPI_SHAREDMEMORYTESTSUPPORT_H
#define QEL_TESTS_OSAPI_SHAREDMEMORYTESTSUPPORT_H

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "osapi/SharedMemoryI.h"

/* Keys unique to this test process, so that parallel runs do not meet. */
inline uint32_t testKey(uint32_t n)
{
    return ((uint32_t)getpid() << 8) | (n & 0xFFu);
}

/* The file under /dev/shm that backs a named object. */
inline std::string shmPath(const char *name)
{
    return std::string("/dev/shm") + name;
}

inline bool shmExists(const char *name, mode_t *mode = nullptr)
{
    struct stat status;
    if (stat(shmPath(name).c_str(), &status) != 0) {
        return false;
    }
    if (mode != nullptr) {
        *mode = status.st_mode & 07777;
    }
    return true;
}

/* Runs body in a child process and gives its exit status (-1 when it did not exit normally). */
template <typename Body>
int runChild(Body body)
{
    pid_t child = fork();
    if (child == 0) {
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/* Whether an object this process has open is still under a name: a removed one is found by nobody else. */
inline bool isStillNamed(int fd)
{
    struct stat status;
    return fstat(fd, &status) == 0 && status.st_nlink > 0;
}

/*
 * Runs churn (one round of making an object under a name and removing it again) in a child process, round after
 * round, while this process opens the name with open; open gives whether it got an object no longer named (and
 * closes it). Gives how many opens got one.
 */
template <typename Churn, typename Open>
int countOpensOfRemovedObjects(int rounds, Churn churn, Open open)
{
    pid_t child = fork();
    if (child == 0) {
        for (int round = 0; round < rounds; ++round) {
            churn();
        }
        _exit(0);
    }
    int removed = 0;
    while (waitpid(child, nullptr, WNOHANG) != child) {
        removed += open() ? 1 : 0;
    }
    return removed;
}

/*
 * Runs body in a child process as another user (the unprivileged "nobody"), so that whatever it leaves under a name
 * is that user's and open to every user; 100 when the child cannot change user. Needs a superuser test.
 */
template <typename Body>
int runChildAsAnotherUser(Body body)
{
    return runChild([&body] {
        if (setgid(65534) != 0 || setuid(65534) != 0) {
            return 100;
        }
        umask(0);
        return body();
    });
}

/* Lets every user read and write an object this process owns. */
inline bool openToEveryone(const char *name)
{
    return chmod(shmPath(name).c_str(), 0666) == 0;
}

#endif
