#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>

#include "writer_history/OdbcPluginFixture.h"

/*
 * An ordered map beside a database history on SQLite, driven by the same
 * seeded writes, disposes, unregisters, acknowledgements, lifespan prunes and
 * instance purges: after every step both agree on the samples held, those
 * not yet reclaimable and the first available number.
 */

namespace {

struct OdbcModelSample {
    int key;
    int32_t kind;
    int64_t time; /* seconds */
    bool acked;
};

struct OdbcModel {
    std::map<uint32_t, OdbcModelSample> samples;
    uint32_t nextSn = 1;
    bool durable = false;

    /* The protocol acknowledged every number below sn: a volatile history lets those go. */
    void acknowledge(uint32_t below)
    {
        for (auto it = samples.begin(); it != samples.end();) {
            if (it->first < below) {
                it->second.acked = true;
                if (!durable) {
                    it = samples.erase(it);
                    continue;
                }
            }
            ++it;
        }
    }
    void prune(int64_t now, int64_t lifespan)
    {
        for (auto it = samples.begin(); it != samples.end();) {
            if (it->second.kind == HUVA_WRITER_HISTORY_KIND_WRITE && it->second.time <= now - lifespan) {
                it = samples.erase(it);
            } else {
                ++it;
            }
        }
    }
    void purge(int key)
    {
        for (auto it = samples.begin(); it != samples.end();) {
            it = it->second.key == key ? samples.erase(it) : std::next(it);
        }
    }
    int32_t unacked() const
    {
        int32_t count = 0;
        for (const auto &entry : samples) {
            count += entry.second.acked ? 0 : 1;
        }
        return count;
    }
    uint32_t firstAvailable() const { return samples.empty() ? nextSn : samples.begin()->first; }
};

struct OdbcReferenceCase {
    const char *inMemoryState;
    int32_t durable;
    uint32_t seed;
};

class WriterHistoryOdbcReferenceModelTest : public OdbcOneHistoryTest {};

TEST_P(WriterHistoryOdbcReferenceModelTest, AgreesWithAnOrderedMapAfterEveryStep)
{
    const int64_t lifespan = 2;
    const OdbcReferenceCase cases[] = {{"0", 0, 1}, {"0", 1, 2}, {"1", 0, 3}, {"1", 1, 4}, {"0", 0, 5}};
    for (const OdbcReferenceCase &c : cases) {
        SCOPED_TRACE(std::string("in memory ") + c.inMemoryState + ", durable " + std::to_string(c.durable) +
                     ", seed " + std::to_string(c.seed));
        attributes_.set("in_memory_state", c.inMemoryState);
        property_.durable = c.durable;
        property_.maxSamples = -1;
        property_.maxInstances = -1;
        property_.lifespan = {(int32_t)lifespan, 0};
        create();
        OdbcModel model;
        model.durable = c.durable != 0;
        std::mt19937 random(c.seed);
        int64_t now = 100;
        for (int step = 0; step < 250; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            const unsigned roll = random() % 100;
            const int key = 1 + (int)(random() % 4);
            if (random() % 3 == 0) {
                ++now;
            }
            const QELNtpTime time = {(int32_t)now, 0};
            SCOPED_TRACE("roll " + std::to_string(roll) + " key " + std::to_string(key) + " at " + std::to_string(now));
            if (roll < 60) {
                const int32_t kind = roll < 45   ? HUVA_WRITER_HISTORY_KIND_WRITE
                                     : roll < 53 ? HUVA_WRITER_HISTORY_KIND_DISPOSE
                                                 : HUVA_WRITER_HISTORY_KIND_UNREGISTER;
                const int32_t result = addSample(kind, key, time);
                if (kind != HUVA_WRITER_HISTORY_KIND_WRITE && result == 6) {
                    continue; /* an instance never written, or gone: nothing to dispose or unregister */
                }
                ASSERT_EQ(0, result) << "kind " << kind;
                model.samples[model.nextSn++] = {key, kind, now, false};
            } else if (roll < 80) {
                /* The protocol never acknowledges a number not written yet. */
                const uint32_t below = std::min(model.firstAvailable() + (uint32_t)(random() % 6), model.nextSn);
                REDASequenceNumber sn = {0, below};
                int32_t reclaimed = 0;
                ASSERT_EQ(0, plugin_->parent.change_first_non_reclaimable_sn(&plugin_->parent, &reclaimed, nullptr,
                                                                             history_, 0, nullptr, 0, &sn, &time));
                model.acknowledge(below);
            } else if (roll < 92) {
                int32_t pruned = 0;
                ASSERT_EQ(0, plugin_->parent.prune_expired_samples(&plugin_->parent, &pruned, history_, &time, 0));
                model.prune(now, lifespan);
            } else {
                const HUVA_WriterHistory_InstanceHandle handle = OdbcOneHistoryTest::key(key);
                const int32_t result = plugin_->parent.purge_instance(&plugin_->parent, history_, &handle);
                ASSERT_TRUE(result == 0 || result == 6) << result;
                model.purge(key);
            }
            WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
            ASSERT_FALSE(history_->error);
            EXPECT_EQ((int32_t)model.samples.size(), history_->sampleCount);
            int32_t nonReclaimable = -1;
            const int32_t writerSession = -1;
            ASSERT_EQ(0, plugin_->parent.get_non_reclaimable_samples_count(&plugin_->parent, &nonReclaimable, history_,
                                                                           1, &writerSession));
            EXPECT_EQ(model.unacked(), nonReclaimable);
            REDASequenceNumber first = {};
            REDASequenceNumber second = {};
            ASSERT_EQ(0,
                      plugin_->parent.get_first_available_sn(&plugin_->parent, &first, &second, history_, 1, nullptr));
            if (*c.inMemoryState == '1') {
                EXPECT_EQ(model.firstAvailable(), first.low);
            } else {
                /*
                 * Without the state in memory the first number only steps by one when the first sample goes;
                 * the gaps are found when it is computed again. A reader starting there is led to the first
                 * stored sample. (It asks at time zero: a find must not prune what the model still holds.)
                 */
                EXPECT_LE(first.low, model.firstAvailable());
                const QELNtpTime beforeAnyWrite = {0, 0};
                HUVA_WriterHistory_Sample *sample = nullptr;
                REDASequenceNumber requested = first;
                const int32_t found =
                    plugin_->parent.find_sample(&plugin_->parent, &sample, nullptr, nullptr, nullptr, &requested,
                                                history_, 0, nullptr, nullptr, &beforeAnyWrite);
                if (found == 0) {
                    EXPECT_EQ(model.firstAvailable(), sample->sn.low);
                    int32_t removed = 0;
                    ASSERT_EQ(0, plugin_->parent.return_sample_loan(&plugin_->parent, &removed, history_, sample,
                                                                    &beforeAnyWrite));
                } else {
                    ASSERT_EQ(7, found);
                    EXPECT_EQ(model.firstAvailable(), requested.low);
                }
            }
            EXPECT_EQ(model.nextSn, history_->nextSn.low);
            if (HasFailure()) {
                break;
            }
        }
        /* The table holds what the model holds. */
        std::string expected;
        for (const auto &entry : model.samples) {
            expected += std::to_string(entry.first) + "\n";
        }
        EXPECT_EQ(expected, sql(std::string("SELECT sn FROM WS") + history_->tableSuffix + " ORDER BY sn"));
        destroyAndResetDatabase();
        if (HasFailure()) {
            return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, WriterHistoryOdbcReferenceModelTest, ::testing::Values(OdbcDatabaseKind::sqlite),
                         OdbcDatabaseKind_name);

} // namespace
