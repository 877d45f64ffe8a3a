#include <stdlib.h>
#include <string.h>

#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "pres/psservice/PsServiceCompatibility.h"
#include "pres/psservice/PsServiceFixture.h"
#include "pres/psservice/PsServiceModelRules.h"

/*
 * Seeded random pairs of offered and requested QoS, with the local side a
 * writer or a reader, beside a model of the DDS request/offer rules: the pair
 * matches exactly when no policy fails, every failing policy is counted once
 * in its entry, the status keeps the policy id of the last failing rule and
 * counts one incompatible pair; and seeded random partition lists (names,
 * patterns, empty elements, a side without partitions) under the two default
 * partition settings beside a model of the partition rules.
 */

namespace {

class PsServiceModelCompatibilityTest : public PsServiceFixture, public ::testing::WithParamInterface<uint32_t> {
protected:
    void SetUp() override
    {
        PsServiceFixture::SetUp();
        ASSERT_NE(nullptr, create());
        writer = (PRESPsWriter *)calloc(1, sizeof(PRESPsWriter));
        reader = (PRESPsReader *)calloc(1, sizeof(PRESPsReader));
        savedMasks = PRESLog_g_masks;
        PRESLog_setMasks(0, 0); /* every refusal warns by design */
    }
    void TearDown() override
    {
        PRESLog_setMasks(savedMasks.submoduleMask, savedMasks.verbosityMask);
        free(writer);
        free(reader);
        PsServiceFixture::TearDown();
    }

    QELNtpTime duration(std::mt19937 &random)
    {
        /* Neighbours in seconds and in fractions, zero and infinite, so that the order of both words counts. */
        static const QELNtpTime kDurations[] = {
            {0, 0}, {0, 1}, {1, 0}, {1, 0x80000000u}, {1, 0xFFFFFFFFu}, {2, 0}, {0x7FFFFFFF, 0xFFFFFFFFu}};
        return kDurations[random() % (sizeof(kDurations) / sizeof(kDurations[0]))];
    }
    PsModelQos randomQos(std::mt19937 &random, bool writerSide)
    {
        PsModelQos q;
        q.reliable = (int32_t)(random() % 2);
        q.acknowledgmentKind = random() % 3 == 0 ? (int32_t)(1 + random() % 2) : 0;
        q.ownershipKind = random() % 4 == 0 ? 1 : 0;
        /* Writers offer a real scope; readers may also ask for the highest offered. */
        q.presentation.access_scope = (int32_t)(random() % (writerSide ? 3 : 4));
        q.presentation.coherent_access = random() % 3 == 0 ? 1 : 0;
        q.presentation.ordered_access = random() % 3 == 0 ? 1 : 0;
        q.livelinessKind = (int32_t)(random() % 3);
        q.lease = duration(random);
        q.durabilityKind = (int32_t)(random() % 4);
        q.deadline = duration(random);
        q.latencyBudget = duration(random);
        q.destinationOrderKind = (int32_t)(random() % 2);
        const size_t count = random() % 4;
        for (size_t i = 0; i < count; ++i) {
            q.representations.push_back((uint16_t)(random() % 3));
        }
        return q;
    }
    static PRESDataRepresentationQosPolicy representation(const PsModelQos &q)
    {
        PRESDataRepresentationQosPolicy policy;
        memset(&policy, 0, sizeof(policy));
        policy.maximum = PRES_DATA_REPRESENTATION_MAX;
        for (uint16_t id : q.representations) {
            policy.value[policy.length++] = (DDS_DataRepresentationId_t)id;
        }
        return policy;
    }
    /* The local writer's record as enabling leaves the fields the rules read. */
    void fillWriter(const PsModelQos &q)
    {
        memset(writer, 0, sizeof(*writer));
        writer->head.entity = &writer->endpointEntity;
        writer->endpointEntity.guid = {{1, 2, 3}, 0x102};
        writer->endpointEntity.topicType.slot = -1;
        writer->head.reliable = q.reliable;
        writer->qos.reliability.acknowledgment_mode = q.acknowledgmentKind;
        writer->qos.ownership.kind = q.ownershipKind;
        writer->presentation = q.presentation;
        writer->qos.liveliness.kind = q.livelinessKind;
        writer->qos.liveliness.lease_duration = q.lease;
        writer->durability.kind = q.durabilityKind;
        writer->head.deadlinePeriod = q.deadline;
        writer->qos.latency_budget = q.latencyBudget;
        writer->qos.destination_order.kind = q.destinationOrderKind;
        writer->representation = representation(q);
    }
    void fillReader(const PsModelQos &q)
    {
        memset(reader, 0, sizeof(*reader));
        reader->head.entity = &reader->endpointEntity;
        reader->endpointEntity.guid = {{1, 2, 3}, 0x207};
        reader->endpointEntity.topicType.slot = -1;
        reader->head.reliable = q.reliable;
        reader->qos.reliability.acknowledgment_mode = q.acknowledgmentKind;
        reader->qos.ownership.kind = q.ownershipKind;
        reader->presentation = q.presentation;
        reader->qos.liveliness.kind = q.livelinessKind;
        reader->qos.liveliness.lease_duration = q.lease;
        reader->qos.durability.kind = q.durabilityKind;
        reader->head.deadlinePeriod = q.deadline;
        reader->qos.latency_budget = q.latencyBudget;
        reader->qos.destination_order.kind = q.destinationOrderKind;
        reader->qos.representation = representation(q);
    }
    /* A remote endpoint's areas as its assertion leaves them. */
    template <typename RO, typename RW>
    void fillRemote(RO &ro, RW &rw, const PsModelQos &q)
    {
        memset(&ro, 0, sizeof(ro));
        memset(&rw, 0, sizeof(rw));
        ro.topicType.slot = -1;
        ro.reliable = q.reliable;
        ro.acknowledgmentKind = q.acknowledgmentKind;
        ro.ownershipKind = q.ownershipKind;
        ro.presentation = q.presentation;
        ro.liveliness.kind = q.livelinessKind;
        ro.liveliness.lease_duration = q.lease;
        ro.durability.kind = q.durabilityKind;
        ro.destinationOrder.kind = q.destinationOrderKind;
        ro.dataRepresentation = representation(q);
        rw.deadlinePeriod = q.deadline;
        rw.latencyBudgetDuration = q.latencyBudget;
    }

    QELLogModuleMasks savedMasks;
    PRESPsWriter *writer = nullptr;
    PRESPsReader *reader = nullptr;
    PRESPsServiceRemoteReaderRO readerRO;
    PRESPsServiceRemoteReaderRW readerRW;
    PRESPsServiceRemoteWriterRO writerRO;
    PRESPsServiceRemoteWriterRW writerRW;
};

TEST_P(PsServiceModelCompatibilityTest, OfferedAgainstRequestedAgreesWithTheRules)
{
    std::mt19937 random(GetParam());
    /* One status per direction, carried over the whole run as a local endpoint's is. */
    PRESPsServiceIncompatibleQosStatus offered = {};
    PRESPsServiceIncompatibleQosStatus requested = {};
    std::map<int32_t, int32_t> offeredCounts;
    std::map<int32_t, int32_t> requestedCounts;
    int32_t offeredTotal = 0;
    int32_t requestedTotal = 0;
    int32_t offeredLast = 0;
    int32_t requestedLast = 0;
    int matches = 0;
    for (int step = 0; step < 400; ++step) {
        const PsModelQos w = randomQos(random, true);
        PsModelQos r = randomQos(random, false);
        /* Often only one policy apart, so that each rule decides alone too. */
        if (random() % 2 == 0) {
            PsModelQos same = w;
            same.presentation.access_scope = r.presentation.access_scope;
            switch (random() % 6) {
            case 0:
                same.deadline = r.deadline;
                break;
            case 1:
                same.lease = r.lease;
                break;
            case 2:
                same.representations = r.representations;
                break;
            case 3:
                same.presentation = r.presentation;
                break;
            case 4:
                same.durabilityKind = r.durabilityKind;
                break;
            default:
                same.acknowledgmentKind = r.acknowledgmentKind;
                same.reliable = r.reliable;
                break;
            }
            r = same;
        }
        const bool writerIsLocal = random() % 2 == 0;
        const std::string what = std::string(writerIsLocal ? "local writer " : "remote writer ") + psModelDescribe(w) +
                                 " | reader " + psModelDescribe(r);
        SCOPED_TRACE("seed " + std::to_string(GetParam()) + " step " + std::to_string(step) + ": " + what);
        const std::vector<int32_t> failed = psModelFailures(w, r);
        matches += failed.empty() ? 1 : 0;
        PRESPsServiceIncompatibleQosStatus &status = writerIsLocal ? offered : requested;
        std::map<int32_t, int32_t> &counts = writerIsLocal ? offeredCounts : requestedCounts;
        int32_t &total = writerIsLocal ? offeredTotal : requestedTotal;
        int32_t &last = writerIsLocal ? offeredLast : requestedLast;
        QELBool ok;
        if (writerIsLocal) {
            fillWriter(w);
            fillRemote(readerRO, readerRW, r);
            const MIGRtpsGuid guid = {{7, 8, 9}, 0x304};
            ok = PRESPsService_isLocalWriterRemoteReaderCompatible(&status, service, writer, &guid, &readerRO,
                                                                   &readerRW, worker);
        } else {
            fillRemote(writerRO, writerRW, w);
            fillReader(r);
            const MIGRtpsGuid guid = {{7, 8, 9}, 0x403};
            ok = PRESPsService_isRemoteWriterLocalReaderCompatible(&status, service, &guid, &writerRO, &writerRW,
                                                                   reader, worker);
        }
        for (int32_t id : failed) {
            ++counts[id];
        }
        if (!failed.empty()) {
            ++total;
            last = failed.back();
        }
        ASSERT_EQ(failed.empty(), ok != 0);
        ASSERT_EQ(total, status.totalCount);
        ASSERT_EQ(total, status.totalCountChange); /* nobody took the status in between */
        ASSERT_EQ(last, status.lastPolicyId);
        for (const PRESPsServiceQosPolicyCount &entry : status.policies) {
            if (entry.count != 0 || entry.policyId != 0) {
                ASSERT_EQ(counts[entry.policyId], entry.count) << "policy " << entry.policyId;
            }
        }
        int32_t counted = 0;
        for (const PRESPsServiceQosPolicyCount &entry : status.policies) {
            counted += entry.count;
        }
        int32_t expected = 0;
        for (const auto &entry : counts) {
            expected += entry.second;
        }
        ASSERT_EQ(expected, counted);
    }
    /* The run held both outcomes in numbers that show the rules were exercised. */
    EXPECT_GT(matches, 10);
    EXPECT_LT(matches, 390);
}

INSTANTIATE_TEST_SUITE_P(Seeds, PsServiceModelCompatibilityTest, ::testing::Range(1u, 9u));

class PsServiceModelPartitionTest : public PsServiceFixture, public ::testing::WithParamInterface<uint32_t> {
protected:
    void SetUp() override
    {
        PsServiceFixture::SetUp();
        ASSERT_NE(nullptr, create());
    }
    PsModelPartitionSide randomSide(std::mt19937 &random)
    {
        static const char *const kNames[] = {"",     "A",    "B",    "AB", "A*",  "*",   "?",  "B?",
                                             "[AB]", "A\\*", "[!A]", "*B", "x,y", "A?B", "\\?"};
        PsModelPartitionSide side;
        side.present = random() % 5 != 0;
        if (side.present) {
            const size_t count = 1 + random() % 3;
            for (size_t i = 0; i < count; ++i) {
                std::string name = kNames[random() % (sizeof(kNames) / sizeof(kNames[0]))];
                /* "x,y" stands for two names. */
                if (name == "x,y") {
                    side.names.push_back("x");
                    name = "y";
                }
                side.names.push_back(name);
            }
            /* A holder's list is never the empty string: that is no partition. */
            if (psModelJoin(side).empty()) {
                side.names = {"A"};
            }
        }
        return side;
    }
    REDAWeakReference hold(const PsModelPartitionSide &side)
    {
        REDAWeakReference reference = REDA_WEAK_REFERENCE_INITIALIZER;
        if (side.present) {
            std::string joined = psModelJoin(side);
            const PRESPartitionQosPolicy partition = {(DDS_Long)joined.size() + 1, (DDS_Long)joined.size(), &joined[0]};
            EXPECT_TRUE(PRESPsQosPolicy_addPartition(service, nullptr, &reference, &partition, worker)) << joined;
        }
        return reference;
    }
    void release(const REDAWeakReference &reference)
    {
        if (PRESPsQosTable_holdsPartition(&reference)) {
            EXPECT_TRUE(PRESPsQosTable_removePartition(service, &reference, worker));
        }
    }
};

TEST_P(PsServiceModelPartitionTest, ListsMatchAsTheRulesSayOnEitherSide)
{
    std::mt19937 random(GetParam());
    int matched = 0;
    for (int step = 0; step < 300; ++step) {
        const PsModelPartitionSide writerSide = randomSide(random);
        const PsModelPartitionSide readerSide = randomSide(random);
        const bool matchesAll = random() % 3 == 0;
        const bool excludeDefault = random() % 3 == 0;
        service->defaultPartitionMatchesAll = matchesAll ? 1 : 0;
        service->patternsExcludeDefaultPartition = excludeDefault ? 1 : 0;
        SCOPED_TRACE("seed " + std::to_string(GetParam()) + " step " + std::to_string(step) + ": '" +
                     psModelJoin(writerSide) + "' | '" + psModelJoin(readerSide) +
                     "' all=" + std::to_string(matchesAll) + " exclude=" + std::to_string(excludeDefault));
        const REDAWeakReference w = hold(writerSide);
        const REDAWeakReference r = hold(readerSide);
        const bool expected = psModelPartitionsMatch(writerSide, readerSide, matchesAll, excludeDefault);
        matched += expected ? 1 : 0;
        EXPECT_EQ(expected, PRESPsService_hasMatchingPartitions(&w, &r, service, worker) != 0);
        EXPECT_EQ(expected, PRESPsService_hasMatchingPartitions(&r, &w, service, worker) != 0) << "sides swapped";
        release(w);
        release(r);
        ASSERT_FALSE(HasFailure());
    }
    EXPECT_GT(matched, 30);
    EXPECT_LT(matched, 270);
    /* Every reference taken went back. */
    EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_PARTITION));
}

INSTANTIATE_TEST_SUITE_P(Seeds, PsServiceModelPartitionTest, ::testing::Range(1u, 9u));

/* The partitions {"A", ""} joined are "A,": its last, empty, name is the default partition as a first one is. */
TEST_F(PsServiceModelPartitionTest, AnEmptyLastNameIsTheDefaultPartitionAsAFirstOneIs)
{
    const struct {
        PsModelPartitionSide writer;
        PsModelPartitionSide reader;
    } cases[] = {
        {{true, {"A", ""}}, {false, {}}},       {{true, {"", "A"}}, {false, {}}},
        {{true, {"A", ""}}, {true, {"B", ""}}}, {{true, {"A", ""}}, {true, {"", "B"}}},
        {{true, {"A*", ""}}, {false, {}}},
    };
    service->patternsExcludeDefaultPartition = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE("'" + psModelJoin(c.writer) + "' | '" + psModelJoin(c.reader) + "'");
        const REDAWeakReference w = hold(c.writer);
        const REDAWeakReference r = hold(c.reader);
        EXPECT_TRUE(PRESPsService_hasMatchingPartitions(&w, &r, service, worker));
        EXPECT_TRUE(PRESPsService_hasMatchingPartitions(&r, &w, service, worker));
        release(w);
        release(r);
    }
}

} // namespace
