#include <map>
#include <random>

#include "writer_history/WriterHistoryMemoryFixture.h"

/*
 * A plain ordered map beside the history, driven by the same seeded random
 * adds, acknowledgements, prunes and purges: after every step both agree on
 * the stored and non-reclaimable counts and on the first and next SNs.
 */

namespace {

struct ModelSample {
    uint8_t key;
    int32_t kind;
    int64_t time; /* in 2^-32 s */
    bool acked;
};

struct Model {
    std::map<int64_t, ModelSample> samples;
    int64_t nextSn = 1;

    int32_t countOf(uint8_t key) const
    {
        int32_t count = 0;
        for (const auto &entry : samples) {
            count += entry.second.key == key;
        }
        return count;
    }
    int32_t unacked() const
    {
        int32_t count = 0;
        for (const auto &entry : samples) {
            count += !entry.second.acked;
        }
        return count;
    }
};

struct ReferenceCase {
    int32_t depth; /* 0: keep all */
    uint32_t seed;
    bool clockAhead; /* some writes while the clock runs up to eight seconds ahead, as before it is set back */
};

} /* namespace */

class WriterHistoryReferenceModelTest : public WriterHistoryMemoryTest,
                                        public ::testing::WithParamInterface<ReferenceCase> {};

TEST_P(WriterHistoryReferenceModelTest, AgreesWithAnOrderedMapAfterEveryStep)
{
    const ReferenceCase param = GetParam();
    property_.historyKind = param.depth > 0 ? 0 : 1;
    property_.historyDepth = param.depth > 0 ? param.depth : 1;
    property_.lifespan = WriterHistoryTest_time(2);
    property_.instanceHashBuckets = 7;
    ASSERT_EQ(0, create());
    WriterHistoryLog_setMasks(0, 0); /* warnings of refused steps are expected here */
    Model model;
    std::mt19937 random(param.seed);
    int64_t now = 0;
    const int64_t lifespan = (int64_t)2 << 32;
    for (int step = 0; step < 400; ++step) {
        now += (int64_t)(random() % 0x40000000u); /* up to a quarter second */
        const QELNtpTime time = WriterHistoryTime_fromInt64(now);
        clock_.now = time;
        const uint32_t action = random() % 10;
        const uint8_t keyId = (uint8_t)(1 + random() % 5);
        if (action < 6) {
            const int32_t kinds[] = {0, 0, 0, 1, 2, 3};
            const int32_t kind = kinds[random() % 6];
            if (param.depth > 0 && model.countOf(keyId) >= param.depth) {
                for (auto it = model.samples.begin(); it != model.samples.end(); ++it) {
                    if (it->second.key == keyId) {
                        model.samples.erase(it);
                        break;
                    }
                }
            }
            const int64_t ahead = (int64_t)(1 + random() % 8) << 32;
            const int64_t stamp = param.clockAhead && random() % 4 == 0 ? now + ahead : now;
            const QELNtpTime stampTime = WriterHistoryTime_fromInt64(stamp);
            ASSERT_EQ(0, add(keyId, kind, &stampTime)) << "step " << step;
            model.samples[model.nextSn++] = {keyId, kind, stamp, false};
        } else if (action < 8) {
            const int64_t upTo = model.nextSn - 1 - (int64_t)(random() % 4);
            ASSERT_EQ(0, acknowledgeUpTo(upTo)) << "step " << step;
            for (auto it = model.samples.begin(); it != model.samples.end();) {
                it = it->first <= upTo ? model.samples.erase(it) : std::next(it);
            }
        } else if (action < 9) {
            int32_t freed = 0;
            ASSERT_EQ(0, table_->prune_expired_samples(table_, &freed, handle_, &time, 0)) << "step " << step;
            for (auto it = model.samples.begin(); it != model.samples.end();) {
                const bool expired = it->second.kind == 0 && it->second.time <= now - lifespan;
                it = expired ? model.samples.erase(it) : std::next(it);
            }
        } else {
            const HUVA_WriterHistory_InstanceHandle handle = key(keyId);
            HUVA_WriterHistory_Instance *found = nullptr;
            if (table_->find_instance(table_, &found, handle_, &handle, 1) == 0) {
                ASSERT_EQ(0, table_->purge_instance(table_, handle_, &handle)) << "step " << step;
                for (auto it = model.samples.begin(); it != model.samples.end();) {
                    it = it->second.key == keyId ? model.samples.erase(it) : std::next(it);
                }
            }
        }
        ASSERT_EQ((int32_t)model.samples.size(), history()->sampleCount) << "step " << step;
        ASSERT_EQ(model.unacked(), history()->nonReclaimableSampleCount) << "step " << step;
        ASSERT_EQ(model.nextSn, nextSn()) << "step " << step;
        const int64_t first = model.samples.empty() ? model.nextSn : model.samples.begin()->first;
        ASSERT_EQ(first, firstAvailableSn()) << "step " << step;
        REDASequenceNumber sessionFirst = {};
        REDASequenceNumber historyFirst = {};
        WriterHistorySessionManager_getFirstAvailableSn(history()->sessionManager, &sessionFirst, &historyFirst, 0);
        ASSERT_EQ(first, REDASequenceNumber_toInt64(&sessionFirst)) << "step " << step;
    }
    WriterHistoryLog_setMasks(0xFFFFu, QEL_LOG_VERBOSITY_ERROR);
}

static std::vector<ReferenceCase> WriterHistoryReferenceCases()
{
    std::vector<ReferenceCase> cases;
    for (int32_t depth : {0, 1, 3}) {
        for (uint32_t seed = 1; seed <= 12; ++seed) {
            cases.push_back({depth, seed * 7919u, false});
            cases.push_back({depth, seed * 7919u, true});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Seeds, WriterHistoryReferenceModelTest, ::testing::ValuesIn(WriterHistoryReferenceCases()),
                         [](const ::testing::TestParamInfo<ReferenceCase> &info) {
                             return "depth" + std::to_string(info.param.depth) + "_seed" +
                                    std::to_string(info.param.seed) + (info.param.clockAhead ? "_clockAhead" : "");
                         });
