#include <gtest/gtest.h>
#include <string.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "commend/CommendLogI.h"
#include "commend/FragmentedSampleTableI.h"
#include "mig/RtpsBitmap.h"
#include "support/ModuleLogCapture.h"

/*
 * One table driven straight through its interface with random samples of up
 * to three bitmap nodes, checked against a map of sequence numbers to the
 * fragments received: which samples are pending, in which order they came,
 * which fragments are missing (as the NACK_FRAG set), and the bytes of every
 * completed sample.
 */
namespace fragmented_sample_table_model_test {

namespace {

const int32_t kMaxFragments = 700;
const int32_t kMaxSampleSize = 4000;
const int32_t kPerTable = 5;

struct Sample {
    uint32_t sampleSize;
    uint32_t fragmentSize;
    uint32_t fragmentCount;
    std::vector<bool> received;
    int arrival;
};

char byteOf(int64_t sn, uint32_t i)
{
    return (char)((i * 13u + (uint32_t)sn * 7u) % 251u);
}

REDASequenceNumber snOf(int64_t value)
{
    return REDASequenceNumber_fromInt64(value);
}

/* The expected NACK_FRAG set of a sample: its first node with a gap, from the first to the last missing fragment. */
bool expectedMissing(const Sample &s, int64_t *lead, std::vector<bool> *bits)
{
    for (uint32_t node = 0; node * 256 < s.fragmentCount; ++node) {
        const uint32_t end = (node + 1) * 256 < s.fragmentCount ? (node + 1) * 256 : s.fragmentCount;
        int64_t first = -1, last = -1;
        for (uint32_t f = node * 256; f < end; ++f) {
            if (!s.received[f]) {
                first = first < 0 ? f : first;
                last = f;
            }
        }
        if (first >= 0) {
            *lead = first + 1; /* fragment numbers start at 1 */
            bits->clear();
            for (int64_t f = first; f <= last; ++f) {
                bits->push_back(!s.received[(size_t)f]);
            }
            return true;
        }
    }
    return false;
}

void expectSet(const MIGRtpsBitmap &set, int64_t lead, const std::vector<bool> &bits, const std::string &where)
{
    ASSERT_EQ(lead, REDASequenceNumber_toInt64(&set.lead)) << where;
    ASSERT_EQ((int32_t)bits.size(), set.numBits) << where;
    for (int32_t i = 0; i < set.numBits; ++i) {
        ASSERT_EQ((bool)bits[(size_t)i], ((set.bits[i / 32] >> (31 - i % 32)) & 1u) != 0) << where << " bit " << i;
    }
}

} // namespace

TEST(FragmentedSampleTableModel, RandomArrivalsMatchAMapOfReceivedFragments)
{
    ModuleLogCapture<&COMMENDLog_g_masks, &COMMENDLog_setMasks, false> quiet; /* refusals log */
    COMMENDFragmentedSampleTableResourcePoolProperty property;
    property.initialSamples = 2;
    property.maxSamples = 8;
    property.maxFragmentedSamplesPerTable = kPerTable;
    property.maxFragmentsPerSample = kMaxFragments;
    property.maxSampleSize = kMaxSampleSize;
    property.sampleParamsSize = 64;
    property.dynamicSampleSize = QEL_FALSE;
    property.name = "model reader";
    COMMENDFragmentedSampleTableResourcePool *pool = COMMENDFragmentedSampleTableResourcePool_new(&property, nullptr);
    ASSERT_NE(nullptr, pool);
    COMMENDFragmentedSampleTable *table = COMMENDFragmentedSampleTable_new(pool);
    ASSERT_NE(nullptr, table);

    std::mt19937 rng(0xF4A9u);
    std::map<int64_t, Sample> model;
    int arrivals = 0;
    const int64_t base = 0xFFFFFFF0LL; /* sequence numbers cross the low word's end */
    for (int step = 0; step < 30000; ++step) {
        quiet.clear();
        const std::string where = "step " + std::to_string(step);
        const int64_t sn = base + (int64_t)(rng() % 12);
        const REDASequenceNumber s = snOf(sn);
        auto found = model.find(sn);
        const unsigned op = rng() % 13;
        if (op < 2) { /* assert, sometimes with sizes that disagree with the entry */
            /* A few fragments, two or three bitmap nodes, or anything up to the largest sample. */
            uint32_t fragmentSize = 1 + rng() % 8;
            const unsigned shape = rng() % 3;
            uint32_t sampleSize = shape == 0   ? fragmentSize * (1 + rng() % 20) - rng() % fragmentSize
                                  : shape == 1 ? fragmentSize * (250 + rng() % 350) - rng() % fragmentSize
                                               : fragmentSize + rng() % (kMaxSampleSize - fragmentSize);
            sampleSize = sampleSize > (uint32_t)kMaxSampleSize ? (uint32_t)kMaxSampleSize : sampleSize;
            if (found != model.end() && rng() % 3 != 0) {
                fragmentSize = found->second.fragmentSize;
                sampleSize = found->second.sampleSize;
            }
            const uint32_t count = (sampleSize + fragmentSize - 1) / fragmentSize;
            int32_t reason = -1;
            const QELBool ok = COMMENDFragmentedSampleTable_assertSample(table, &s, sampleSize, fragmentSize, nullptr,
                                                                         QEL_TRUE, &reason);
            int32_t expectedReason = -1;
            if (count > (uint32_t)kMaxFragments) {
                expectedReason = COMMEND_FRAGMENTED_SAMPLE_REASON_TOO_MANY_FRAGMENTS;
            } else if (found != model.end()) {
                if (found->second.fragmentSize != fragmentSize || found->second.sampleSize != sampleSize) {
                    expectedReason = COMMEND_FRAGMENTED_SAMPLE_REASON_INCONSISTENT;
                }
            } else if ((int32_t)model.size() >= kPerTable) {
                expectedReason = COMMEND_FRAGMENTED_SAMPLE_REASON_FULL;
            }
            ASSERT_EQ(expectedReason < 0, (bool)ok) << where;
            if (expectedReason >= 0) {
                ASSERT_EQ(expectedReason, reason) << where;
            } else if (found == model.end()) {
                model[sn] = Sample{sampleSize, fragmentSize, count, std::vector<bool>(count, false), arrivals++};
            }
        } else if (op < 8) { /* a DATA_FRAG with a run of fragments and all their bytes */
            if (found == model.end()) {
                REDABuffer nothing = {0, nullptr};
                ASSERT_FALSE(COMMENDFragmentedSampleTable_addFragments(table, &s, 1, 1, &nothing, nullptr)) << where;
                continue;
            }
            Sample &sample = found->second;
            /* Anywhere, or a repair from the first missing fragment on. */
            uint32_t first = 1 + rng() % sample.fragmentCount;
            const bool repair = rng() % 2 == 0;
            for (uint32_t f = 0; repair && f < sample.fragmentCount; ++f) {
                if (!sample.received[f]) {
                    first = f + 1;
                    break;
                }
            }
            const uint32_t room = sample.fragmentCount - first + 1;
            const uint32_t longest = rng() % 2 == 0 ? 300 : 40;
            const uint32_t count = 1 + rng() % (room < longest ? room : longest);
            const uint32_t offset = (first - 1) * sample.fragmentSize;
            uint32_t length = count * sample.fragmentSize;
            length = length > sample.sampleSize - offset ? sample.sampleSize - offset : length;
            std::vector<char> bytes(length);
            for (uint32_t i = 0; i < length; ++i) {
                bytes[i] = byteOf(sn, offset + i);
            }
            REDABuffer data = {(int32_t)length, bytes.data()};
            ASSERT_TRUE(COMMENDFragmentedSampleTable_addFragments(table, &s, first, count, &data, nullptr)) << where;
            for (uint32_t f = first; f < first + count; ++f) {
                sample.received[f - 1] = true;
            }
        } else if (op < 10) { /* take a complete sample out, or see that it is not complete */
            REDABuffer data = {0, nullptr};
            REDABuffer parameters = {0, nullptr};
            QELBool hasParameters = 7, firstFragment = 7;
            QELNtpTime timestamp;
            const QELBool complete = COMMENDFragmentedSampleTable_getCompleteSample(
                table, &s, &data, &hasParameters, &parameters, nullptr, &firstFragment, &timestamp);
            bool expected = found != model.end();
            for (size_t f = 0; expected && f < found->second.received.size(); ++f) {
                expected = found->second.received[f];
            }
            ASSERT_EQ(expected, (bool)complete) << where;
            if (complete) {
                ASSERT_EQ((int32_t)found->second.sampleSize, data.length) << where;
                for (int32_t i = 0; i < data.length; ++i) {
                    ASSERT_EQ(byteOf(sn, (uint32_t)i), data.pointer[i]) << where << " byte " << i;
                }
                ASSERT_FALSE(hasParameters) << where;
                ASSERT_TRUE(COMMENDFragmentedSampleTable_removeSample(table, &s, QEL_TRUE)) << where;
                model.erase(found);
            }
        } else if (op == 10) { /* drop everything below a number, as the window moves on */
            if (rng() % 3 == 0) {
                COMMENDFragmentedSampleTable_removeSamplesBefore(table, &s);
                model.erase(model.begin(), model.lower_bound(sn));
            } else if (found != model.end() && rng() % 2 == 0) {
                ASSERT_TRUE(COMMENDFragmentedSampleTable_removeSample(table, &s, QEL_TRUE)) << where;
                model.erase(found);
            }
        } else if (op == 11) { /* missing fragments of one sample */
            MIGRtpsBitmap missing;
            memset(&missing, 0xA5, sizeof(missing));
            int64_t lead = 0;
            std::vector<bool> bits;
            const bool expected = found != model.end() && expectedMissing(found->second, &lead, &bits);
            ASSERT_EQ(expected, (bool)COMMENDFragmentedSampleTable_getMissingFragments(table, &s, &missing)) << where;
            if (expected) {
                expectSet(missing, lead, bits, where + " missing");
            }
        } else { /* the oldest incomplete sample, the lowest and the first arrived */
            MIGRtpsBitmap missing;
            memset(&missing, 0xA5, sizeof(missing));
            QELBool foundIncomplete = 7;
            REDASequenceNumber out = {0, 0};
            ASSERT_TRUE(COMMENDFragmentedSampleTable_getFirstIncompleteSample(table, &foundIncomplete, &out, &missing))
                << where;
            bool any = false;
            for (const auto &entry : model) {
                int64_t lead = 0;
                std::vector<bool> bits;
                if (expectedMissing(entry.second, &lead, &bits)) {
                    ASSERT_TRUE(foundIncomplete) << where;
                    ASSERT_EQ(entry.first, REDASequenceNumber_toInt64(&out)) << where;
                    expectSet(missing, lead, bits, where + " first incomplete");
                    any = true;
                    break;
                }
            }
            ASSERT_EQ(any, (bool)foundIncomplete) << where;
            ASSERT_EQ(!model.empty(), (bool)COMMENDFragmentedSampleTable_getLowestSn(table, &out)) << where;
            if (!model.empty()) {
                ASSERT_EQ(model.begin()->first, REDASequenceNumber_toInt64(&out)) << where;
            }
            ASSERT_EQ(!model.empty(), (bool)COMMENDFragmentedSampleTable_getFirstArrivedSn(table, &out)) << where;
            if (!model.empty()) {
                auto earliest = model.begin();
                for (auto it = model.begin(); it != model.end(); ++it) {
                    earliest = it->second.arrival < earliest->second.arrival ? it : earliest;
                }
                ASSERT_EQ(earliest->first, REDASequenceNumber_toInt64(&out)) << where;
            }
        }
        ASSERT_EQ((int32_t)model.size(), table->sampleCount) << where;
        if (::testing::Test::HasFatalFailure()) {
            break;
        }
    }
    COMMENDFragmentedSampleTable_delete(table);
    EXPECT_TRUE(COMMENDFragmentedSampleTableResourcePool_delete(pool));
}

} // namespace fragmented_sample_table_model_test
