/*
 * Participant creation over the default transports (UDPv4 and shared memory) with the default discovery, one
 * allocation failing at a time: each attempt that fails leaves the descriptors, threads, UDP sockets and the
 * shared-memory objects of its domain the process held before. A stride over the creation's allocations by default
 * (QEL_ALLOCFAIL_STEP another); QEL_ALLOCFAIL_FULL takes every one.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "dds/domain/LoopbackParticipant.h"
#include "dds/domain/ParticipantStandIns.h"
#include "dds/qos/TransportBuiltin.h"
#include "log/Log.h"
#include "support/FailingHeap.h"
#include "support/Sanitizers.h"
#include "support/SharedMemoryOfDomain.h"
#include "support/TestDomain.h"

namespace {

int DdsEntitiesParticipantResources_dropLine(const char *)
{
    return 0;
}

struct DdsEntitiesParticipantResourcesHeld {
    int descriptors;
    int threads;
    int udpSockets;
    std::vector<std::string> shared;
};

DdsEntitiesParticipantResourcesHeld DdsEntitiesParticipantResources_held(int domain)
{
    return {ParticipantStandIns_entryCount("/proc/self/fd"), ParticipantStandIns_entryCount("/proc/self/task"),
            ParticipantStandIns_udpSocketCount(), SharedMemory_ofDomain(domain)};
}

bool DdsEntitiesParticipantResources_same(const DdsEntitiesParticipantResourcesHeld &a,
                                          const DdsEntitiesParticipantResourcesHeld &b)
{
    return a.descriptors == b.descriptors && a.threads == b.threads && a.udpSockets == b.udpSockets &&
           a.shared.size() == b.shared.size();
}

std::string DdsEntitiesParticipantResources_text(const DdsEntitiesParticipantResourcesHeld &held)
{
    std::string text = "descriptors " + std::to_string(held.descriptors) + ", threads " + std::to_string(held.threads) +
                       ", UDP sockets " + std::to_string(held.udpSockets) + ", shared objects";
    for (const std::string &name : held.shared)
        text += " " + name;
    return text;
}

TEST(DdsEntitiesParticipantResources, EachAllocationFailingAloneLeavesNoDescriptorThreadOrSharedMemory)
{
    if (QEL_TEST_THREAD_SANITIZER)
        GTEST_SKIP() << "thread counts are not settled under ThreadSanitizer";
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    ASSERT_NE(factory, nullptr);
    ASSERT_NE(DDS_DomainParticipantFactory_get_workerI(factory), nullptr);
    const int domain = TestDomain_for("DdsEntitiesParticipantResources");
    ASSERT_GE(domain, 0) << "no test domain left";
    DDS_DomainParticipantQos qos;
    LoopbackParticipant_initializeDiscoveringQos(factory, &qos);
    qos.transport_builtin.mask = DDS_TRANSPORTBUILTIN_MASK_DEFAULT;
    /* One creation unarmed first: what the factory makes once is made before the count. */
    DDS_DomainParticipant *first = DDS_DomainParticipantFactory_create_participant(factory, domain, &qos, nullptr, 0);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, first), DDS_RETCODE_OK);
    ParticipantStandIns_quietThreadCount();
    const DdsEntitiesParticipantResourcesHeld before = DdsEntitiesParticipantResources_held(domain);
    const char *given = getenv("QEL_ALLOCFAIL_STEP");
    const uint64_t step = getenv("QEL_ALLOCFAIL_FULL") != nullptr ? 1
                          : given != nullptr                      ? strtoull(given, nullptr, 10)
                                                                  : 211;
    QELLog_setPrintFunction(DdsEntitiesParticipantResources_dropLine);
    const uint64_t reached = FailingHeap_sweep(
        [&](uint64_t k) {
            DDS_DomainParticipant *made;
            bool fired;
            {
                FailingHeapScope scope(k);
                made = DDS_DomainParticipantFactory_create_participant(factory, domain, &qos, nullptr, 0);
                fired = scope.end();
            }
            QELLog_setPrintFunction(DdsEntitiesParticipantResources_dropLine);
            if (made != nullptr)
                EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, made), DDS_RETCODE_OK) << k;
            DdsEntitiesParticipantResourcesHeld held = DdsEntitiesParticipantResources_held(domain);
            for (int waited = 0; !DdsEntitiesParticipantResources_same(held, before) && waited < 1000; ++waited) {
                usleep(10000);
                held = DdsEntitiesParticipantResources_held(domain);
            }
            EXPECT_TRUE(DdsEntitiesParticipantResources_same(held, before))
                << "allocation " << k << " failed; before: " << DdsEntitiesParticipantResources_text(before)
                << "\nnow: " << DdsEntitiesParticipantResources_text(held);
            return fired && !HasFailure();
        },
        step);
    QELLog_setPrintFunction(QELLog_getDefaultPrintFunction());
    DDS_DomainParticipantQos_finalize(&qos);
    EXPECT_GT(reached, 5u);
    RecordProperty("attempts", (int)reached);
}

} // namespace
