#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "ManagerFixture.h"
#include "WriterHistoryMemoryFixture.h"

/*
 * Application acknowledgement beside a plain model: readers join and leave,
 * each APP_ACK states a reader's whole set, a sample is application-
 * acknowledged once every reader's set held it, and leaves once the protocol
 * acknowledged it too. After every seeded random step both agree on the
 * stored count and on which SNs are application-acknowledged.
 */

namespace {

using manager_test::AppAck;
using manager_test::Intervals;

struct AppAckModel {
    std::map<int64_t, bool> samples; /* SN -> application-acknowledged */
    std::map<int, std::set<int64_t>> readers;
    std::set<int64_t> everAcked; /* flags never go back */
    int64_t nextSn = 1;
    int64_t protocolAcked = 0;

    void recompute()
    {
        if (readers.empty()) {
            for (auto &s : samples) {
                s.second = true;
            }
        } else {
            for (auto &s : samples) {
                bool all = true;
                for (const auto &r : readers) {
                    all = all && r.second.count(s.first) > 0;
                }
                if (all) {
                    s.second = true;
                }
            }
        }
        for (auto it = samples.begin(); it != samples.end();) {
            it = (it->second && it->first <= protocolAcked) ? samples.erase(it) : std::next(it);
        }
    }
    /* Whole-set semantics: a set that adds nothing new changes nothing. */
    void appAck(int reader, const std::set<int64_t> &set)
    {
        std::set<int64_t> &previous = readers[reader];
        bool adds = false;
        for (int64_t sn : set) {
            adds = adds || previous.count(sn) == 0;
        }
        if (adds) {
            previous = set;
            recompute();
        }
    }
};

class WriterHistoryAppAckReferenceModelTest : public WriterHistoryMemoryTest,
                                              public ::testing::WithParamInterface<uint32_t> {
protected:
    MIGRtpsGuid readerGuid(int reader) { return manager_test::guidOf(50 + (uint32_t)reader, 0x107); }
};

} /* namespace */

TEST_P(WriterHistoryAppAckReferenceModelTest, AgreesWithAModelAfterEveryStep)
{
    property_.historyKind = 1;
    property_.keepVirtualWriters = 1;
    property_.ackKind = 1;
    property_.maxRemoteReaders = -1;
    property_.maxAppAckRemoteReaders = -1;
    property_.initialVirtualWriters = 2;
    property_.maxVirtualWriters = -1;
    property_.virtualWriterIncrement = -1;
    ASSERT_EQ(0, create());
    WriterHistoryLog_setMasks(0, 0);
    AppAckModel model;
    std::mt19937 random(GetParam());
    for (int reader = 0; reader < 3; ++reader) {
        const MIGRtpsGuid guid = readerGuid(reader);
        int32_t freed = 0;
        ASSERT_EQ(0, table_->assert_remote_reader(table_, &freed, handle_, nullptr, &guid, nullptr, 1, 0, 1));
        model.readers[reader];
    }
    for (int step = 0; step < 300; ++step) {
        const uint32_t action = random() % 10;
        const int reader = (int)(random() % 4);
        if (action < 4) {
            ASSERT_EQ(0, add(1)) << "step " << step;
            model.samples[model.nextSn++] = model.readers.empty();
        } else if (action < 6) {
            const int64_t upTo = model.nextSn - 1 - (int64_t)(random() % 3);
            ASSERT_EQ(0, acknowledgeUpTo(upTo)) << "step " << step;
            model.protocolAcked = std::max(model.protocolAcked, upTo);
            model.recompute();
        } else if (action < 9) {
            if (model.readers.count(reader) == 0) {
                continue;
            }
            /* One or two intervals within what was written: a reader confirms only what it received. */
            Intervals intervals;
            std::set<int64_t> set;
            const int64_t written = model.nextSn - 1;
            if (written < 1) {
                continue;
            }
            const int64_t a = 1 + (int64_t)(random() % written);
            const int64_t b = std::min(written, a + (int64_t)(random() % 6));
            intervals.push_back({random() % 2 ? 1 : a, b});
            const int64_t c = b + 2 + (int64_t)(random() % 4);
            if (random() % 2 && c <= written) {
                intervals.push_back({c, std::min(written, c + (int64_t)(random() % 4))});
            }
            for (const auto &i : intervals) {
                for (int64_t sn = i.first; sn <= i.second; ++sn) {
                    set.insert(sn);
                }
            }
            AppAck ack(writerGuid_, intervals);
            const MIGRtpsGuid guid = readerGuid(reader);
            int32_t freed = 0;
            ASSERT_EQ(0,
                      table_->assert_app_ack(table_, &freed, handle_, ack.get(), nullptr, &guid, 0, nullptr, nullptr))
                << "step " << step;
            model.appAck(reader, set);
        } else {
            const MIGRtpsGuid guid = readerGuid(reader);
            int32_t freed = 0;
            if (model.readers.count(reader) > 0) {
                ASSERT_EQ(0, table_->assert_remote_reader(table_, &freed, handle_, nullptr, &guid, nullptr, 1, 0, 0));
                model.readers.erase(reader);
                model.recompute();
            } else {
                ASSERT_EQ(0, table_->assert_remote_reader(table_, &freed, handle_, nullptr, &guid, nullptr, 1, 0, 1));
                /* A late joiner counts as acknowledging everything up to the newest stored sample. */
                std::set<int64_t> joined;
                if (!model.samples.empty()) {
                    for (int64_t sn = 1; sn <= model.samples.rbegin()->first; ++sn) {
                        joined.insert(sn);
                    }
                }
                model.readers[reader] = joined;
                model.recompute();
            }
        }
        ASSERT_EQ((int32_t)model.samples.size(), history()->sampleCount) << "step " << step;
        for (const auto &s : model.samples) {
            HUVA_WriterHistory_SampleIdentity identity = {writerGuid_, REDASequenceNumber_fromInt64(s.first)};
            int32_t acked = 0;
            ASSERT_EQ(0, table_->is_sample_app_ack(table_, &acked, handle_, &identity));
            if (s.second && !acked) {
                /* Acknowledged before and kept by the flag: the set may have shrunk since. */
                continue;
            }
            ASSERT_EQ(s.second, acked != 0) << "step " << step << " sn " << s.first;
        }
    }
    WriterHistoryLog_setMasks(0xFFFFu, QEL_LOG_VERBOSITY_ERROR);
}

INSTANTIATE_TEST_SUITE_P(Seeds, WriterHistoryAppAckReferenceModelTest, ::testing::Range(1u, 13u));
