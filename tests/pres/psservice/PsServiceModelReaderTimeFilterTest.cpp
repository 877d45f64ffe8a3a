#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "pres/psservice/PsReaderFixture.h"
#include "pres/psservice/PsServiceModelReaderTime.h"
#include "support/ManualClock.h"

/*
 * Seeded random runs of samples, disposes and unregisters of three instances from two remote writers of a keyed
 * reader with a time-based filter of a quarter to one and a quarter seconds, clock advances and takes, beside a
 * model of when each instance last admitted a sample: a sample that comes sooner than the minimum separation after
 * the last one its instance admitted is dropped, whichever writer sent it; an instance that stops being ALIVE
 * forgets its last admission, so its next sample passes. The reader keeps one sample per instance. Every take is
 * compared with the model: the latest admitted sample of each instance since the last take, nothing dropped
 * delivered, nothing admitted lost.
 */

namespace {

/* Seed, minimum separation in quarter seconds. */
class PsServiceModelReaderTimeFilterTest : public PsReaderFixture,
                                           public ::testing::WithParamInterface<std::tuple<uint32_t, int64_t>> {
protected:
    void SetUp() override
    {
        separation = std::get<1>(GetParam());
        PsReaderFixture::SetUp();
        service->internalClock = &clock.parent;
        savedMasks = PRESLog_g_masks;
        PRESLog_setMasks(0, 0);
    }
    void TearDown() override
    {
        PRESLog_setMasks(savedMasks.submoduleMask, savedMasks.verbosityMask);
        PsReaderFixture::TearDown();
    }
    void configureReader(PRESPsReaderProperty *p) override
    {
        p->qos.history.kind = 0;
        p->qos.history.depth = 1;
        p->qos.time_based_filter.minimum_separation = PsServiceModelReader_quarters(separation);
    }

    /* A sample of the instance whose last four octets carry the value. */
    QELBool send(size_t writer, uint8_t key, int32_t kind, uint32_t value)
    {
        char sample[16] = {};
        for (int i = 0; i < 12; ++i) {
            sample[i] = (char)(key + i);
        }
        memcpy(sample + 12, &value, sizeof(value));
        const PRESPsReaderRemoteWriterSample in = {kind, sample, {-1, 0}, {}};
        return PRESPsReader_addSampleToRemoteWriterQueue(&subject->endpointEntity.head, &in, &guids[writer], worker);
    }

    struct ModelInstance {
        bool alive = false;
        std::set<size_t> writers;
        bool admitted = false; /* since it last became ALIVE */
        int64_t lastAdmitted = 0;
        bool pending = false; /* an admitted sample not yet taken */
        uint32_t value = 0;
    };

    int64_t separation = 0;
    PRESPsReader *subject = nullptr;
    std::vector<MIGRtpsGuid> guids = {{{0x0A000001u, 2, 3}, 0x102u}, {{0x0A000001u, 2, 4}, 0x102u}};
    std::map<uint8_t, ModelInstance> instances;
    QELLogModuleMasks savedMasks = {};
    ManualClock clock{100, 0};
};

TEST_P(PsServiceModelReaderTimeFilterTest, ASampleSoonerThanTheSeparationAfterItsInstancesLastIsDropped)
{
    const uint32_t seed = std::get<0>(GetParam());
    std::mt19937 random(seed);
    std::ostringstream history;
    subject = reader(0x107u);
    ASSERT_NE(nullptr, subject);
    for (const MIGRtpsGuid &guid : guids) {
        ASSERT_TRUE(PRESPsReader_addRemoteWriterQueue(&subject->endpointEntity.head, &guid, nullptr, worker));
    }
    int32_t dropped = 0;
    int32_t delivered = 0;
    for (uint32_t step = 0; step < 300; ++step) {
        const int64_t now = PsServiceModelReader_toQuarters(clock.now());
        const int op = (int)(random() % 12);
        const size_t w = random() % guids.size();
        const uint8_t key = (uint8_t)(1 + random() % 3);
        ModelInstance &i = instances[key];
        if (op < 5) {
            history << step << ": sample from " << w << " key " << (int)key << " at " << now << "\n";
            ASSERT_TRUE(send(w, key, 0, step)) << history.str();
            i.writers.insert(w);
            if (!i.alive) {
                i.alive = true;
                i.admitted = false;
            }
            if (i.admitted && now < i.lastAdmitted + separation) {
                ++dropped;
            } else {
                i.admitted = true;
                i.lastAdmitted = now;
                i.pending = true;
                i.value = step;
            }
        } else if (op < 6 && i.alive && i.writers.count(w) != 0) {
            history << step << ": dispose from " << w << " key " << (int)key << " at " << now << "\n";
            ASSERT_TRUE(send(w, key, 1, step)) << history.str();
            i.alive = false;
        } else if (op < 7 && i.writers.count(w) != 0) {
            history << step << ": unregister from " << w << " key " << (int)key << " at " << now << "\n";
            ASSERT_TRUE(send(w, key, 2, step)) << history.str();
            i.writers.erase(w);
            i.alive = i.alive && !i.writers.empty();
        } else if (op < 10) {
            const int64_t by = 1 + (int64_t)(random() % 3);
            history << step << ": advance " << by << " to " << now + by << "\n";
            clock.set(PsServiceModelReader_quarters(now + by));
        } else {
            history << step << ": take at " << now << "\n";
            Loan loan;
            std::map<uint8_t, uint32_t> taken;
            if (take(subject, loan)) {
                for (int32_t n = 0; n < loan.infoCount; ++n) {
                    if (loan.infos[n]->validData == 0) {
                        continue;
                    }
                    uint32_t value = 0;
                    memcpy(&value, (const char *)loan.samples[n] + 12, sizeof(value));
                    const uint8_t instance = ((const unsigned char *)loan.samples[n])[0];
                    ASSERT_EQ(0u, taken.count(instance)) << "one sample kept per instance\n" << history.str();
                    taken[instance] = value;
                }
                finish(subject, loan);
            }
            std::map<uint8_t, uint32_t> expected;
            for (auto &entry : instances) {
                if (entry.second.pending) {
                    expected[entry.first] = entry.second.value;
                    entry.second.pending = false;
                }
            }
            ASSERT_EQ(expected, taken) << "seed " << seed << " separation " << separation << " step " << step << "\n"
                                       << history.str();
            delivered += (int32_t)taken.size();
        }
    }
    /* The runs reach what they are for: samples dropped and samples delivered. */
    EXPECT_GT(dropped, 0);
    EXPECT_GT(delivered, 0);
}

INSTANTIATE_TEST_SUITE_P(Seeds, PsServiceModelReaderTimeFilterTest,
                         ::testing::Combine(::testing::Range(1u, 5u), ::testing::Values(1, 3, 5)));

} // namespace
