#include <stdlib.h>
#include <string.h>

#include <functional>
#include <memory>

#include "pres/psservice/PsServiceCompatibility.h"
#include "pres/psservice/PsServiceFixture.h"

namespace {

/* A local writer and reader and a remote reader and writer that match each other in every QoS. */
class PsServiceCompatibilityTest : public PsServiceFixture {
public:
    void SetUp() override
    {
        PsServiceFixture::SetUp();
        ASSERT_NE(nullptr, create());
        writer = (PRESPsWriter *)calloc(1, sizeof(PRESPsWriter));
        reader = (PRESPsReader *)calloc(1, sizeof(PRESPsReader));
        reset();
    }
    void reset()
    {
        memset(writer, 0, sizeof(*writer));
        memset(reader, 0, sizeof(*reader));
        writer->head.entity = &writer->endpointEntity;
        reader->head.entity = &reader->endpointEntity;
        writer->endpointEntity.guid = {{1, 2, 3}, 0x102};
        reader->endpointEntity.guid = {{1, 2, 3}, 0x207};
        writer->endpointEntity.topicType.slot = -1;
        reader->endpointEntity.topicType.slot = -1;
        memset(&readerRO, 0, sizeof(readerRO));
        memset(&readerRW, 0, sizeof(readerRW));
        memset(&writerRO, 0, sizeof(writerRO));
        memset(&writerRW, 0, sizeof(writerRW));
        readerRO.topicType.slot = -1;
        writerRO.topicType.slot = -1;
        /* Best effort everywhere, protocol acknowledgment, every duration (1 s, 0). */
        const QELNtpTime second = {1, 0};
        writer->head.deadlinePeriod = second;
        writer->qos.latency_budget = second;
        writer->qos.liveliness.lease_duration = second;
        reader->head.deadlinePeriod = second;
        reader->qos.latency_budget = second;
        reader->qos.liveliness.lease_duration = second;
        readerRW.deadlinePeriod = second;
        readerRW.latencyBudgetDuration = second;
        readerRO.liveliness.lease_duration = second;
        writerRW.deadlinePeriod = second;
        writerRW.latencyBudgetDuration = second;
        writerRO.liveliness.lease_duration = second;
    }
    void TearDown() override
    {
        free(writer);
        free(reader);
        PsServiceFixture::TearDown();
    }
    QELBool writerSide(PRESPsServiceIncompatibleQosStatus *status)
    {
        return PRESPsService_isLocalWriterRemoteReaderCompatible(status, service, writer, &remoteReader, &readerRO,
                                                                 &readerRW, worker);
    }
    QELBool readerSide(PRESPsServiceIncompatibleQosStatus *status)
    {
        return PRESPsService_isRemoteWriterLocalReaderCompatible(status, service, &remoteWriter, &writerRO, &writerRW,
                                                                 reader, worker);
    }

    PRESPsWriter *writer = nullptr;
    PRESPsReader *reader = nullptr;
    PRESPsServiceRemoteReaderRO readerRO;
    PRESPsServiceRemoteReaderRW readerRW;
    PRESPsServiceRemoteWriterRO writerRO;
    PRESPsServiceRemoteWriterRW writerRW;
    MIGRtpsGuid remoteReader = {{7, 8, 9}, 0x304};
    MIGRtpsGuid remoteWriter = {{7, 8, 9}, 0x403};
};

TEST_F(PsServiceCompatibilityTest, MatchingPairsPassBothDirectionsWithoutCounting)
{
    PRESPsServiceIncompatibleQosStatus status = {};
    EXPECT_TRUE(writerSide(&status));
    EXPECT_TRUE(readerSide(&status));
    EXPECT_EQ(0, status.totalCount);
    EXPECT_EQ(0, status.lastPolicyId);
}

TEST_F(PsServiceCompatibilityTest, EachRuleFailsAloneWithItsPolicy)
{
    struct Case {
        const char *name;
        std::function<void(PsServiceCompatibilityTest &)> apply;
        int32_t entry;
        int32_t policyId;
        const char *message;
    };
    const Case cases[] = {
        {"ownership", [](PsServiceCompatibilityTest &t) { t.readerRO.ownershipKind = 1; }, 1, 6,
         "incompatible ownership: writer 0 reader 1"},
        {"presentation scope", [](PsServiceCompatibilityTest &t) { t.readerRO.presentation.access_scope = 2; }, 2, 3,
         "incompatible presentation: writer 0 0 0 reader 2 0 0"},
        {"presentation ordered", [](PsServiceCompatibilityTest &t) { t.readerRO.presentation.ordered_access = 1; }, 2,
         3, "incompatible presentation"},
        {"liveliness kind", [](PsServiceCompatibilityTest &t) { t.readerRO.liveliness.kind = 1; }, 3, 8,
         "incompatible liveliness: writer 0 1 0 reader 1 1 0"},
        {"lease fraction", [](PsServiceCompatibilityTest &t) { t.writer->qos.liveliness.lease_duration.frac = 1; }, 3,
         8, "incompatible liveliness: writer 0 1 1 reader 0 1 0"},
        {"durability", [](PsServiceCompatibilityTest &t) { t.readerRO.durability.kind = 1; }, 4, 2,
         "incompatible durability: writer 0 reader 1"},
        {"deadline", [](PsServiceCompatibilityTest &t) { t.readerRW.deadlinePeriod.sec = 0; }, 5, 4,
         "incompatible deadline: writer 1 0 reader 0 0"},
        {"latency budget", [](PsServiceCompatibilityTest &t) { t.writer->qos.latency_budget.sec = 2; }, 6, 5,
         "incompatible latency budget duration: writer 2 0 reader 1 0"},
        {"destination order", [](PsServiceCompatibilityTest &t) { t.readerRO.destinationOrder.kind = 1; }, 7, 12,
         "incompatible destination order kind: writer 0 reader 1"},
        {"representation",
         [](PsServiceCompatibilityTest &t) {
             t.readerRO.dataRepresentation.length = 1;
             t.readerRO.dataRepresentation.value[0] = 2;
         },
         8, 32, ""},
    };
    for (const Case &c : cases) {
        reset();
        PRESPsServiceIncompatibleQosStatus status = {};
        c.apply(*this);
        PsServiceLogCapture log;
        EXPECT_FALSE(writerSide(&status)) << c.name;
        EXPECT_EQ(1, status.policies[c.entry].count) << c.name;
        EXPECT_EQ(c.policyId, status.policies[c.entry].policyId) << c.name;
        EXPECT_EQ(c.policyId, status.lastPolicyId) << c.name;
        EXPECT_EQ(1, status.totalCount) << c.name;
        EXPECT_EQ(1, status.totalCountChange) << c.name;
        EXPECT_TRUE(log.contains(c.message)) << c.name << ": " << log.output();
    }
}

TEST_F(PsServiceCompatibilityTest, BestEffortWriterAndExplicitAckReaderFailBothReliabilityRules)
{
    readerRO.reliable = 1;
    readerRO.acknowledgmentKind = 2;
    PRESPsServiceIncompatibleQosStatus status = {};
    status.totalCount = 4;
    PsServiceLogCapture log;
    EXPECT_FALSE(writerSide(&status));
    EXPECT_EQ(2, status.policies[0].count);
    EXPECT_EQ(11, status.lastPolicyId);
    EXPECT_EQ(5, status.totalCount);
    EXPECT_EQ(1, status.totalCountChange);
    EXPECT_TRUE(log.contains("incompatible reliability: writer 0 reader 1"));
    EXPECT_TRUE(log.contains("incompatible reliability acknowledgement kind: writer 0 reader 2"));
}

TEST_F(PsServiceCompatibilityTest, EveryRuleIsEvaluatedAndTheLastFailureNamesThePolicy)
{
    /* Ownership (6) fails before durability (2): the status keeps the later one, both counted once. */
    writerRO.ownershipKind = 1;
    reader->qos.durability.kind = 3;
    writerRO.durability.kind = 1;
    PRESPsServiceIncompatibleQosStatus status = {};
    PsServiceLogCapture log;
    EXPECT_FALSE(readerSide(&status));
    EXPECT_EQ(1, status.policies[1].count);
    EXPECT_EQ(1, status.policies[4].count);
    EXPECT_EQ(2, status.lastPolicyId);
    EXPECT_EQ(1, status.totalCount);
}

TEST_F(PsServiceCompatibilityTest, LeaseDurationsCompareSecondsThenFraction)
{
    const struct {
        QELNtpTime writer;
        QELNtpTime reader;
        bool compatible;
    } cases[] = {
        {{10, 0}, {10, 0}, true},
        {{10, 1}, {10, 0}, false},
        {{9, 0xFFFFFFFFu}, {10, 0}, true},
        {{-1, 0}, {0, 0}, true},
    };
    for (const auto &c : cases) {
        writer->qos.liveliness.lease_duration = c.writer;
        readerRO.liveliness.lease_duration = c.reader;
        PRESPsServiceIncompatibleQosStatus status = {};
        EXPECT_EQ(c.compatible, writerSide(&status) != 0) << c.writer.sec << "," << c.writer.frac;
    }
}

/* Seconds 0x7FFFFFFF mark an infinite duration whatever the fraction a peer sends with them. */
TEST_F(PsServiceCompatibilityTest, AnInfiniteDurationOfAnyFractionTakesAnInfiniteOne)
{
    const QELNtpTime infinite = QEL_NTP_TIME_INFINITE_INITIALIZER;
    writer->head.deadlinePeriod = infinite;
    writer->qos.latency_budget = infinite;
    writer->qos.liveliness.lease_duration = infinite;
    for (const uint32_t fraction : {0u, 0x7FFFFFFFu, 0xFFFFFFFEu}) {
        const QELNtpTime requested = {QEL_NTP_TIME_SEC_MAX, fraction};
        readerRW.deadlinePeriod = requested;
        readerRW.latencyBudgetDuration = requested;
        readerRO.liveliness.lease_duration = requested;
        PRESPsServiceIncompatibleQosStatus status = {};
        EXPECT_TRUE(writerSide(&status)) << fraction;
        EXPECT_EQ(0, status.totalCount) << fraction;
    }
    /* A finite offer still takes any infinite request, and an infinite offer no finite one. */
    readerRW.deadlinePeriod = {QEL_NTP_TIME_SEC_MAX - 1, 0xFFFFFFFFu};
    PRESPsServiceIncompatibleQosStatus status = {};
    EXPECT_FALSE(writerSide(&status));
}

TEST_F(PsServiceCompatibilityTest, HighestOfferedPresentationTakesAnyWriter)
{
    readerRO.presentation.access_scope = 3;
    writer->presentation.access_scope = 0;
    PRESPsServiceIncompatibleQosStatus status = {};
    EXPECT_TRUE(writerSide(&status));
    readerRO.presentation.coherent_access = 1;
    EXPECT_FALSE(writerSide(&status));
}

TEST_F(PsServiceCompatibilityTest, DataRepresentationLooksForTheWritersFirstId)
{
    auto list = [](std::initializer_list<uint16_t> ids) {
        PRESDataRepresentationQosPolicy policy;
        memset(&policy, 0, sizeof(policy));
        policy.maximum = 4;
        for (uint16_t id : ids) {
            policy.value[policy.length++] = (DDS_DataRepresentationId_t)id;
        }
        return policy;
    };
    const struct {
        PRESDataRepresentationQosPolicy writer;
        PRESDataRepresentationQosPolicy reader;
        bool compatible;
    } cases[] = {
        {list({}), list({}), true},         {list({}), list({2}), false},     {list({2}), list({}), false},
        {list({2, 0}), list({0, 2}), true}, {list({0, 2}), list({2}), false}, {list({}), list({2, 0}), true},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        EXPECT_EQ(cases[i].compatible,
                  PRESPsService_isDataRepresentationCompatible(&cases[i].reader, &cases[i].writer) != 0)
            << i;
    }
}

TEST_F(PsServiceCompatibilityTest, SecurityInfoAndMasksDecide)
{
    const MIGRtpsGuid w = {{1, 2, 3}, 0x102};
    const MIGRtpsGuid r = {{4, 5, 6}, 0x207};
    const uint32_t v = 0x80000000u;
    const struct {
        PRESPsServiceEndpointSecurityInfo writer;
        PRESPsServiceEndpointSecurityInfo reader;
        uint32_t writerMask;
        uint32_t readerMask;
        bool compatible;
        const char *message;
    } cases[] = {
        /* Valid masks: the infos decide. */
        {{v | 1, 0}, {v | 1, 0}, v, 0, true, nullptr},
        {{v | 1, v | 2}, {v | 1, v | 3}, v, v, false, "incompatible endpoint security info"},
        {{v | 1, 0}, {v | 2, 0}, 0, v, false, "(local: 80000001-00000000) (remote: 80000002-00000000)"},
        {{1, 0}, {v | 2, 0}, v, v, true, nullptr},
        {{v | 1, v | 2}, {v | 1, 3}, v, v, true, nullptr},
        /* Masks without the valid bit: payload and submessage protection must agree. */
        {{0, 0}, {0, 0}, 0x4u, 0x10u, false, "payload protection is incompatible"},
        {{0, 0}, {0, 0}, 0x8u, 0x10u, true, nullptr},
        {{0, 0}, {0, 0}, 0x0u, 0x4u, false, "is submessage or payload protected"},
        {{0, 0}, {0, 0}, 0x4u, 0x4u, true, nullptr},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        PsServiceLogCapture log;
        EXPECT_EQ(cases[i].compatible,
                  PRESPsService_isSecurityCompatible(&cases[i].reader, &w, &r, &cases[i].writer, cases[i].writerMask,
                                                     cases[i].readerMask, "test", QEL_TRUE) != 0)
            << i;
        if (cases[i].message != nullptr) {
            EXPECT_TRUE(log.contains(cases[i].message)) << i << ": " << log.output();
        } else {
            EXPECT_EQ("", log.output()) << i;
        }
    }
}

TEST_F(PsServiceCompatibilityTest, SecurityMismatchCountsNoPolicyButRefuses)
{
    readerRO.securityAttributeFlags = 0x80000000u;
    readerRO.securityInfo = {0x80000001u, 0};
    writer->endpointEntity.security.attributes = 0x80000002u;
    PRESPsServiceIncompatibleQosStatus status = {};
    PsServiceLogCapture log;
    EXPECT_FALSE(writerSide(&status));
    EXPECT_EQ(0, status.lastPolicyId);
    EXPECT_EQ(1, status.totalCount);
    /* The writer is local: its GUID and info come first. */
    EXPECT_TRUE(log.contains("[Local Participant: 1 2 3 | Local Endpoint 102] [Remote Participant: 7 8 9 | Remote "
                             "Endpoint: 304]"))
        << log.output();
}

TEST_F(PsServiceCompatibilityTest, DirectMatchWithTransientReaders)
{
    /* Remote TRANSIENT reader without direct communication: only a persistence service on either side. */
    readerRO.durability.kind = 2;
    EXPECT_FALSE(PRESPsService_isDirectMatchAllowedForRemoteReader(&readerRO, writer));
    readerRO.serviceKind = 1;
    EXPECT_TRUE(PRESPsService_isDirectMatchAllowedForRemoteReader(&readerRO, writer));
    readerRO.serviceKind = 0;
    writer->qos.service.kind = 1;
    EXPECT_TRUE(PRESPsService_isDirectMatchAllowedForRemoteReader(&readerRO, writer));
    writer->qos.service.kind = 0;
    readerRO.durability.direct_communication = 1;
    EXPECT_TRUE(PRESPsService_isDirectMatchAllowedForRemoteReader(&readerRO, writer));

    /* Local TRANSIENT reader: remote writers up to 5.0 are heard directly. */
    reader->qos.durability.kind = 2;
    const struct {
        uint8_t major;
        uint8_t minor;
        bool allowed;
    } versions[] = {{5, 0, true}, {5, 1, false}, {6, 0, false}, {4, 9, true}, {0x80, 0, true}};
    for (const auto &v : versions) {
        writerRO.productVersion.major = v.major;
        writerRO.productVersion.minor = v.minor;
        EXPECT_EQ(v.allowed, PRESPsService_isDirectMatchAllowedForRemoteWriter(reader, &writerRO) != 0)
            << (int)v.major << "." << (int)v.minor;
    }
    reader->qos.durability.kind = 1;
    EXPECT_TRUE(PRESPsService_isDirectMatchAllowedForRemoteWriter(reader, &writerRO));
}

TEST_F(PsServiceCompatibilityTest, PartitionsWithoutReferencesMatch)
{
    const REDAWeakReference none = {nullptr, -1, 0};
    EXPECT_TRUE(PRESPsService_hasMatchingPartitions(&none, &none, service, worker));
}

TEST_F(PsServiceCompatibilityTest, EmptyReaderFilterIntersectsAnything)
{
    EXPECT_TRUE(PRESPsService_filterExpressionsIntersect("x > 5", "", ' ', nullptr));
    EXPECT_TRUE(PRESPsService_filterExpressionsIntersect("x > 5", nullptr, ' ', nullptr));
    EXPECT_FALSE(PRESPsService_filterExpressionsIntersect("x > 5", "x < 3", ' ', nullptr));
    EXPECT_TRUE(PRESPsService_filterExpressionsIntersect("x > 5", "x < 9", ' ', nullptr));
}

} // namespace
