#ifndef QEL_TESTS_SUPPORT_TESTDOMAIN_H
#define QEL_TESTS_SUPPORT_TESTDOMAIN_H

#include <fcntl.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <string>

/*
 * The ids handed out: their ports (7400 + 250 per id, and a few hundred above for the participants) lie below the
 * range the system hands out to unnamed sockets (32768 on), so that no client socket of anyone takes one.
 */
const int kTestDomainFirst = 10;
const int kTestDomainLast = 101;

/*
 * Whether port is free on every address for a socket of type (UDP unless told): a participant that holds it, shared
 * or not, makes the bind fail.
 */
inline bool TestDomain_portFree(int port, int type = SOCK_DGRAM)
{
    const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    if (type == SOCK_STREAM) {
        /* A listening server binds over connections of an earlier one still closing; only a listener stops it. */
        const int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    }
    sockaddr_in address;
    memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    address.sin_port = htons((uint16_t)port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    const bool free = bind(fd, (const sockaddr *)&address, sizeof(address)) == 0;
    close(fd);
    return free;
}

/*
 * A domain id that no other test process on this machine is handed while this process lives: another program of
 * the suite, or a second run of the suite at the same time, whatever their build trees. Each id has a lock file in
 * /tmp; this process keeps the lock on the id it returns until it ends (the system drops it however the process
 * ends, and a later call in the same process is handed another id). An id whose lock is held, or whose discovery
 * ports or first participant's ports are in use by anyone, is passed over. The search starts at an id that follows
 * from the process id, so that concurrent processes seldom try the same ones first. -1 when none is left.
 */
inline int TestDomain_reserve()
{
    const int count = kTestDomainLast - kTestDomainFirst + 1;
    const int start = (int)(getpid() % count);
    for (int i = 0; i < count; ++i) {
        const int domain = kTestDomainFirst + (start + i) % count;
        const std::string path = "/tmp/qel-test-domain-" + std::to_string(domain) + ".lock";
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) {
            continue;
        }
        /* Another user's run must be able to lock the file as well. */
        fchmod(fd, 0666);
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            close(fd);
            continue;
        }
        /* Multicast and unicast, builtin and user, of the domain and of its participant index 0. */
        const int base = 7400 + 250 * domain;
        if (!TestDomain_portFree(base) || !TestDomain_portFree(base + 1) || !TestDomain_portFree(base + 10) ||
            !TestDomain_portFree(base + 11)) {
            close(fd);
            continue;
        }
        /* The descriptor stays open, and the lock with it, for the rest of the process. */
        return domain;
    }
    return -1;
}

/*
 * The domain reserved for the user named (a test file, a fixture) at its first call, the same one afterwards: the
 * tests of one program keep out of each other's domains as well. When every id is taken (several runs of the
 * suite at once, each program holding a few), the call waits up to two minutes for a program to end and free
 * one; -1 after that, and the next call tries again.
 */
inline int TestDomain_for(const std::string &user)
{
    static std::mutex lock;
    static std::map<std::string, int> reserved;
    std::lock_guard<std::mutex> guard(lock);
    const auto found = reserved.find(user);
    if (found != reserved.end()) {
        return found->second;
    }
    int domain = TestDomain_reserve();
    for (int waited = 0; domain < 0 && waited < 1200; ++waited) {
        usleep(100000);
        domain = TestDomain_reserve();
    }
    if (domain >= 0) {
        reserved[user] = domain;
    }
    return domain;
}

/*
 * A port (UDP or TCP) that no other test takes while this process lives: one of the ports of the domain reserved
 * for user, offset 0 to 249 above its base. For a test that runs no participant in that domain, so that a port can
 * be chosen now and bound later, or given up and bound again (a process killed and started again), without another
 * socket taking it in between. 0 when no domain is left.
 */
inline uint32_t TestDomain_port(const std::string &user, int offset)
{
    const int domain = TestDomain_for(user);
    return domain < 0 || offset < 0 || offset >= 250 ? 0u : (uint32_t)(7400 + 250 * domain + offset);
}

#endif
