#ifndef QEL_TESTS_TRANSPORT_UDPNAMESPACESUPPORT_H
#define QEL_TESTS_TRANSPORT_UDPNAMESPACESUPPORT_H

#include <gtest/gtest.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "transport/Udp.h"

/*
 * Multicast and interface changes need a network of their own: each test runs
 * in a child process moved into a new network namespace, so nothing on the
 * host is touched or heard. Loopback interfaces never count as multicast
 * capable, so groups travel over a veth pair made there (each member hears
 * the sender's own looped-back copy). A host that refuses the namespace, or
 * has no `ip` command, skips the test.
 */

const int kUdpNamespaceSkip = 77;

/* Runs one `ip` command in the namespace; false when it fails. */
inline bool ip(const std::string &arguments)
{
    return system(("ip " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

/* A veth pair <name>0 and <name>1, both up; false when a step fails. */
inline bool vethUp(const std::string &name)
{
    return ip("link add " + name + "0 type veth peer name " + name + "1") && ip("link set " + name + "1 up") &&
           ip("link set " + name + "0 up");
}

/*
 * Runs check in a child in a fresh network namespace with loopback up; the
 * child's exit status is the index of the first failed step (0 when all
 * held). A hung step ends the child by alarm.
 */
template <typename Check>
void inOwnNetwork(const char *const *steps, Check check)
{
    const pid_t child = fork();
    if (child == 0) {
        alarm(20);
        if (unshare(CLONE_NEWNET) != 0 || !ip("link set lo up")) {
            _exit(kUdpNamespaceSkip);
        }
        _exit(check());
    }
    ASSERT_GT(child, 0);
    int status = -1;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status) << " (a step hung)";
    if (WEXITSTATUS(status) == kUdpNamespaceSkip) {
        GTEST_SKIP() << "no network namespace of our own here (needs CAP_SYS_ADMIN and iproute2)";
    }
    EXPECT_EQ(0, WEXITSTATUS(status)) << "failed step: " << steps[WEXITSTATUS(status)];
}

/* A UDPv4 plug-in on one interface address, multicast on, no tracker thread. */
struct UdpOnlyOnProperty {
    HUVA_Transport_UDP_Property_t property;
    char pattern[16];
    char *allow[1];

    explicit UdpOnlyOnProperty(const char *address)
    {
        HUVA_Transport_UDPv4_Property_getDefault(&property);
        snprintf(pattern, sizeof(pattern), "%s", address);
        allow[0] = pattern;
        property.parent.allow_interfaces_list = allow;
        property.parent.allow_interfaces_list_length = 1;
        property.multicast_enabled = 1;
        property.disable_interface_tracking = 1;
    }
    UdpOnlyOnProperty(const UdpOnlyOnProperty &) = delete; /* the allow list points into the record */
    UdpOnlyOnProperty &operator=(const UdpOnlyOnProperty &) = delete;
};

#endif
