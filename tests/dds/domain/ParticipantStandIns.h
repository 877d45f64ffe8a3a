#ifndef QEL_TESTS_DDS_DOMAIN_PARTICIPANTSTANDINS_H
#define QEL_TESTS_DDS_DOMAIN_PARTICIPANTSTANDINS_H

#include <dirent.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "dds/domain/ParticipantChannels.h"

/* Entries of a /proc/self directory now: threads ("task") or open descriptors ("fd"). */
inline int ParticipantStandIns_entryCount(const char *directory)
{
    int count = 0;
    DIR *entries = opendir(directory);
    if (entries == nullptr) {
        return -1;
    }
    while (dirent *entry = readdir(entries)) {
        count += entry->d_name[0] != '.' ? 1 : 0;
    }
    closedir(entries);
    return count - (strcmp(directory, "/proc/self/fd") == 0 ? 1 : 0); /* the listing's own descriptor */
}

/*
 * The UDP sockets (IPv4 and IPv6) this process holds open, asked of each descriptor: the kernel's UDP tables list a
 * socket only once it is bound, and a send socket made anew (for an interface that changed) is bound at its first send.
 */
inline int ParticipantStandIns_udpSocketCount()
{
    DIR *entries = opendir("/proc/self/fd");
    if (entries == nullptr) {
        return -1;
    }
    int count = 0;
    while (dirent *entry = readdir(entries)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        const int fd = atoi(entry->d_name);
        int domain = 0;
        int protocol = 0;
        socklen_t length = sizeof(domain);
        if (fd == dirfd(entries) || getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &length) != 0) {
            continue;
        }
        length = sizeof(protocol);
        if ((domain == AF_INET || domain == AF_INET6) &&
            getsockopt(fd, SOL_SOCKET, SO_PROTOCOL, &protocol, &length) == 0 && protocol == IPPROTO_UDP) {
            ++count;
        }
    }
    closedir(entries);
    return count;
}

/*
 * The thread count once it is back at expected, or what it still is after
 * ten seconds: a thread told to stop may still be leaving /proc when
 * destruction returns on a loaded machine, while a thread left behind never
 * leaves.
 */
/*
 * The thread count once the threads of earlier tests have left: unchanged over a fifth of a second (at most ten
 * seconds). A baseline taken while one is still ending is too high by it.
 */
inline int ParticipantStandIns_quietThreadCount()
{
    int count = ParticipantStandIns_entryCount("/proc/self/task");
    for (int stable = 0, waited = 0; stable < 20 && waited < 1000; ++waited) {
        usleep(10000);
        const int now = ParticipantStandIns_entryCount("/proc/self/task");
        stable = now == count ? stable + 1 : 0;
        count = now;
    }
    return count;
}

inline int ParticipantStandIns_settledThreadCount(int expected)
{
    int count = ParticipantStandIns_entryCount("/proc/self/task");
    for (int waited = 0; count != expected && waited < 1000; ++waited) {
        usleep(10000);
        count = ParticipantStandIns_entryCount("/proc/self/task");
    }
    return count;
}

/*
 * The liveliness and locator-ping channels are the presentation layer's and
 * not built there yet: token channels whose every operation succeeds stand
 * in for them. The caller saves and restores the table.
 */
inline void ParticipantStandIns_installChannels()
{
    static int channel;
    DDS_ParticipantChannelOperations &ops = DDS_ParticipantChannel_g_operations;
    ops.interParticipantNew = [](PRESParticipant *, COMMENDFacade *, REDAExclusiveArea *, REDAExclusiveArea *,
                                 const PRESInterParticipantProperty *,
                                 REDAWorker *) { return (PRESInterParticipant *)&channel; };
    ops.interParticipantShutdown = [](PRESInterParticipant *, REDAWorker *) { return QEL_TRUE; };
    ops.interParticipantEnable = [](PRESInterParticipant *, REDAWorker *) { return QEL_TRUE; };
    ops.locatorPingEnable = [](PRESLocatorPingChannel *, REDAWorker *) { return QEL_TRUE; };
    ops.interParticipantDelete = [](PRESInterParticipant *, REDAWorker *) { return QEL_TRUE; };
    ops.locatorPingNew = [](PRESParticipant *, COMMENDFacade *, REDAExclusiveArea *, REDAExclusiveArea *,
                            const PRESLocatorPingChannelProperty *,
                            REDAWorker *) { return (PRESLocatorPingChannel *)&channel; };
    ops.locatorPingShutdown = [](PRESLocatorPingChannel *, REDAWorker *) { return QEL_TRUE; };
    ops.locatorPingDelete = [](PRESLocatorPingChannel *, REDAWorker *) { return QEL_TRUE; };
}

#endif
