#include <random>
#include <string>

#include "writer_history/WriterHistoryMemoryFixture.h"
#include "writer_history/WriterHistoryMemoryInvariants.h"

/*
 * Seeded random runs of adds (held loans included), acknowledgements in and
 * out of order, prunes and purges under tight sample and instance limits: after
 * every step the history's own records agree with each other (the entry list
 * with its counts, the instances with their entries, the limits), and a refused
 * add leaves the next SN as it was.
 */

namespace {

struct InvariantCase {
    const char *name;
    int32_t keyless;
    int32_t depth; /* 0: keep all */
    int32_t maxSamples;
    int32_t maxInstances;
    int32_t maxSamplesPerInstance;
    int32_t dropAcknowledged;
    int32_t replaceUnacknowledged;
    int32_t acknowledgeOnLoanReturn;
    int32_t instanceReplacement;
    int32_t replaceEmptyInstances;
    bool finiteLifespan;
    bool finiteAutopurge; /* unregistered and disposed instances go a quarter second after, once acknowledged */
    int32_t sessions;     /* 2: every sample goes to two sessions, acknowledged apart */
};

const InvariantCase kInvariantCases[] = {
    {"KeepAllDropAcked", 0, 0, 6, 3, -1, 1, 0, 0, 1, 1, false, true, 1},
    {"KeepAllReplaceAlive", 0, 0, 5, 3, 3, 1, 0, 0, 3, 0, true, false, 2},
    {"KeepLastFewerSamplesThanInstances", 0, 3, 4, -1, -1, 0, 0, 0, 0, 0, false, true, 1},
    {"KeepLastFewerSamplesDropAcked", 0, 2, 4, 6, -1, 1, 0, 0, 2, 1, true, true, 2},
    {"KeepLastReplaceUnacked", 0, 2, 6, 4, -1, 0, 1, 0, 4, 0, false, false, 1},
    {"KeepLastLoanReturnAcks", 0, 2, 5, 4, -1, 0, 0, 1, 5, 1, false, true, 1},
    {"KeepLastDropAckedPerInstance", 0, 3, 8, 4, 2, 1, 0, 0, 1, 0, true, false, 2},
    {"KeylessKeepLast", 1, 4, 3, -1, -1, 0, 1, 0, 0, 0, true, false, 1},
    {"KeylessKeepAllDropAcked", 1, 0, 4, -1, -1, 1, 0, 0, 0, 0, false, true, 2},
    {"KeylessKeepLastDropAcked", 1, 3, 2, -1, -1, 1, 0, 0, 0, 0, false, false, 1},
};

struct InvariantParam {
    InvariantCase config;
    uint32_t seed;
};

} /* namespace */

class WriterHistoryMemoryInvariantTest : public WriterHistoryMemoryTest,
                                         public ::testing::WithParamInterface<InvariantParam> {
protected:
    std::string disagreement() { return WriterHistoryMemory_disagreement(table_, handle_); }

    /* A session numbers its own samples when there are several. */
    int64_t sessionNextSn(int32_t session)
    {
        REDASequenceNumber next = {0, 0};
        table_->get_next_sn(table_, &next, handle_, 1, &session);
        return REDASequenceNumber_toInt64(&next);
    }
};

TEST_P(WriterHistoryMemoryInvariantTest, RecordsAgreeAfterEveryStep)
{
    const InvariantCase &c = GetParam().config;
    property_.keyless = c.keyless;
    property_.historyKind = c.depth > 0 ? 0 : 1;
    property_.historyDepth = c.depth > 0 ? c.depth : 1;
    property_.maxSamples = c.maxSamples;
    property_.initialSamples = 2;
    property_.maxInstances = c.maxInstances;
    property_.initialInstances = 1;
    property_.maxSamplesPerInstance = c.maxSamplesPerInstance;
    property_.dropAcknowledgedWhenFull = c.dropAcknowledged;
    property_.replaceUnacknowledgedSamples = c.replaceUnacknowledged;
    property_.acknowledgeOnLoanReturn = c.acknowledgeOnLoanReturn;
    property_.instanceReplacement = c.instanceReplacement;
    property_.replaceEmptyInstances = c.replaceEmptyInstances;
    property_.instanceHashBuckets = 3;
    property_.sessionCount = c.sessions;
    if (c.sessions > 1) {
        callbacks_.evaluateSample = evaluateSample;
    }
    if (c.finiteLifespan) {
        property_.lifespan = WriterHistoryTest_time(1);
    }
    if (c.finiteAutopurge) {
        property_.autopurgeUnregisteredInstancesDelay = WriterHistoryTest_time(0, 0x40000000u);
        property_.autopurgeDisposedInstancesDelay = WriterHistoryTest_time(0, 0x40000000u);
    }
    ASSERT_EQ(0, create());
    WriterHistoryLog_setMasks(0, 0); /* refusals warn by design here */
    std::mt19937 random(GetParam().seed);
    int64_t now = (int64_t)10 << 32;
    for (int step = 0; step < 300; ++step) {
        now += (int64_t)(random() % 0x20000000u); /* up to an eighth of a second */
        const QELNtpTime time = WriterHistoryTime_fromInt64(now);
        clock_.now = time;
        const uint32_t action = random() % 16;
        const uint8_t keyId = (uint8_t)(1 + random() % 5);
        std::string what;
        if (action < 8) {
            const int32_t kinds[] = {0, 0, 0, 0, 1, 2, 3};
            const int32_t kind = kinds[random() % 7];
            holdLoans_ = random() % 4 == 0;
            const int64_t before = nextSn();
            const int32_t result = add(keyId, kind, &time);
            holdLoans_ = false;
            what =
                "add key " + std::to_string(keyId) + " kind " + std::to_string(kind) + " -> " + std::to_string(result);
            ASSERT_TRUE(result == 0 || result == 3 || result == 4 || result == 5 || result == 6 || result == 13)
                << what << " at step " << step;
            ASSERT_EQ(result == 0 ? before + 1 : before, nextSn()) << what << " at step " << step;
        } else if (action < 10) {
            what = "release loans";
            releaseLoans();
        } else if (action < 12) {
            const int32_t session = (int32_t)(random() % (uint32_t)c.sessions);
            const int64_t upTo = sessionNextSn(session) - 1 - (int64_t)(random() % 4);
            what = "acknowledge up to " + std::to_string(upTo) + " in session " + std::to_string(session);
            ASSERT_EQ(0, acknowledgeUpTo(upTo, nullptr, session)) << what << " at step " << step;
        } else if (action < 13) {
            /* A coherent set of the adds until its end (an end of nothing stores nothing). */
            what = history()->inCoherentSet ? "end coherent set" : "begin coherent set";
            if (history()->inCoherentSet) {
                const int32_t result = add(keyId, HUVA_WRITER_HISTORY_KIND_END_COHERENT_SET, &time);
                ASSERT_TRUE(result == 0 || result == 3 || result == 4 || result == 10)
                    << what << " -> " << result << " at step " << step;
            } else {
                ASSERT_EQ(0, table_->begin_coherent_changes(table_, handle_)) << what << " at step " << step;
            }
        } else if (action < 14) {
            const int64_t sn = nextSn() - 1 - (int64_t)(random() % 6);
            what = "reclaim " + std::to_string(sn);
            if (sn >= 1) {
                const int32_t result = reclaim(sn);
                ASSERT_TRUE(result == 0 || result == 7) << what << " -> " << result << " at step " << step;
            }
        } else if (action < 15) {
            int32_t freed = 0;
            what = "prune";
            ASSERT_EQ(0, table_->prune_expired_samples(table_, &freed, handle_, &time, 0)) << "step " << step;
        } else {
            const HUVA_WriterHistory_InstanceHandle handle = key(keyId);
            HUVA_WriterHistory_Instance *found = nullptr;
            what = "purge key " + std::to_string(keyId);
            if (!c.keyless && table_->find_instance(table_, &found, handle_, &handle, 1) == 0) {
                ASSERT_EQ(0, table_->purge_instance(table_, handle_, &handle)) << what << " at step " << step;
            }
        }
        const std::string broken = disagreement();
        ASSERT_EQ("", broken) << "after " << what << " at step " << step;
    }
    releaseLoans();
    for (int32_t session = 0; session < c.sessions; ++session) {
        ASSERT_EQ(0, acknowledgeUpTo(sessionNextSn(session) - 1, nullptr, session));
    }
    EXPECT_EQ(0, history()->nonReclaimableSampleCount);
    EXPECT_EQ("", disagreement());
    WriterHistoryLog_setMasks(0xFFFFu, QEL_LOG_VERBOSITY_ERROR);
}

static std::vector<InvariantParam> WriterHistoryMemoryInvariantParams()
{
    std::vector<InvariantParam> params;
    for (const InvariantCase &c : kInvariantCases) {
        for (uint32_t seed = 1; seed <= 8; ++seed) {
            params.push_back({c, seed * 104729u});
        }
    }
    return params;
}

INSTANTIATE_TEST_SUITE_P(Configurations, WriterHistoryMemoryInvariantTest,
                         ::testing::ValuesIn(WriterHistoryMemoryInvariantParams()),
                         [](const ::testing::TestParamInfo<InvariantParam> &info) {
                             return std::string(info.param.config.name) + "_seed" + std::to_string(info.param.seed);
                         });
