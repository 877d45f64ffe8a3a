#include <gtest/gtest.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "commend/Bitmap.h"
#include "commend/SequenceNumberMathI.h"
#include "mig/RtpsBitmap.h"
#include "reda/FastBufferPool.h"

/*
 * Long random runs of a reliable reader's window against a plain model (a
 * lead as a wide integer and one boolean per bit), at leads where the words
 * carry, near the top of the range and below zero; and the two-word
 * arithmetic against wide integers.
 */
namespace commend_bitmap_model_test {

namespace {

typedef __int128 Wide;

const Wide kMin = (Wide)INT64_MIN;
const Wide kMax = (Wide)INT64_MAX;

REDASequenceNumber snOf(Wide value)
{
    return REDASequenceNumber_fromInt64((int64_t)(uint64_t)(unsigned __int128)value);
}

Wide wideOf(const REDASequenceNumber &sn)
{
    return (Wide)REDASequenceNumber_toInt64(&sn);
}

/* A wide value wrapped to 64 bits and printed, as two-word arithmetic wraps. */
std::string text(Wide value)
{
    return std::to_string((long long)(int64_t)(uint64_t)(unsigned __int128)value);
}

struct Model {
    Wide lead = 0;
    std::vector<bool> bits;
};

Wide randomLead(std::mt19937 &rng)
{
    const Wide bases[] = {1, 5000, (Wide)0xFFFFFE00LL, (Wide)0x2FFFFFF00LL, kMax - 700, kMin + 3, -400};
    return bases[rng() % (sizeof(bases) / sizeof(bases[0]))] + (Wide)(rng() % 400);
}

Wide randomNumberNear(std::mt19937 &rng, const Model &model)
{
    const Wide size = (Wide)model.bits.size();
    switch (rng() % 8) {
    case 0:
        return model.lead - 1 - (Wide)(rng() % 64);
    case 1:
        return model.lead + size + (Wide)(rng() % 64);
    case 2:
        return model.lead + size - 1;
    case 3:
        return (Wide)(int64_t)(((uint64_t)rng() << 32) | rng());
    default:
        return model.lead + (Wide)(rng() % ((uint32_t)model.bits.size() + 1));
    }
}

bool representable(Wide value)
{
    return value >= kMin && value <= kMax;
}

class BitmapModelTest : public ::testing::Test {
protected:
    static constexpr int32_t kWords = 20; /* 640 bits: three pieces of at most 256 */

    void SetUp() override
    {
        REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
        pool = REDAFastBufferPool_new(kWords * 4, 4, &property);
        ASSERT_NE(nullptr, pool);
        ASSERT_TRUE(COMMENDBitmap_init(&bitmap, kWords, pool));
    }
    void TearDown() override
    {
        COMMENDBitmap_finalize(&bitmap, pool);
        REDAFastBufferPool_delete(pool);
    }

    void expectSame(const Model &model, const std::string &where)
    {
        ASSERT_EQ((int32_t)model.bits.size(), bitmap.bitCount) << where;
        ASSERT_EQ(text(model.lead), text(wideOf(bitmap.lead))) << where;
        for (int32_t i = 0; i < bitmap.bitCount; ++i) {
            const bool raw = ((bitmap.words[i / 32] >> (31 - i % 32)) & 1u) != 0;
            ASSERT_EQ(model.bits[(size_t)i], raw) << where << " bit " << i;
        }
    }

    /* A wire piece holds count bits at lead, from the model's position from on (clear past the window). */
    void expectPiece(const MIGRtpsBitmap &wire, const Model &model, Wide lead, int32_t from, int32_t count,
                     const std::string &where)
    {
        ASSERT_EQ(count, wire.numBits) << where;
        ASSERT_EQ(text(lead), text(wideOf(wire.lead))) << where;
        for (int32_t i = 0; i < count; ++i) {
            const size_t at = (size_t)(from + i);
            const bool expected = at < model.bits.size() && model.bits[at];
            ASSERT_EQ(expected, ((wire.bits[i / 32] >> (31 - i % 32)) & 1u) != 0) << where << " piece bit " << i;
        }
    }

    REDAFastBufferPool *pool = nullptr;
    COMMENDBitmap bitmap;
};

int32_t indexIn(const Model &model, Wide sn)
{
    const Wide distance = sn - model.lead;
    return distance < 0 || distance >= (Wide)model.bits.size() ? -1 : (int32_t)distance;
}

} // namespace

/*
 * Setting, reading, searching, counting, merging wire sets, cutting the
 * window into pieces and sliding it, in random order: after every step the
 * window matches the model bit for bit, and every answer matches the model's.
 */
TEST_F(BitmapModelTest, RandomRunsMatchAPlainBitList)
{
    std::mt19937 rng(0xC0BBu);
    Model model;
    for (int step = 0; step < 15000; ++step) {
        const std::string where = "step " + std::to_string(step);
        const unsigned op = rng() % 12;
        if (op == 0 || step == 0) { /* reset, sometimes asking for more than the storage holds */
            const Wide lead = randomLead(rng);
            const int32_t asked =
                rng() % 8 == 0 ? kWords * 32 + 1 + (int32_t)(rng() % 100) : (int32_t)(rng() % (kWords * 32 + 1));
            const REDASequenceNumber leadSn = snOf(lead);
            COMMENDBitmap_reset(&bitmap, &leadSn, asked);
            model.lead = lead;
            model.bits.assign((size_t)(asked > kWords * 32 ? kWords * 32 : asked), false);
            for (int32_t i = 0; i < (int32_t)model.bits.size() && rng() % 2 == 0; ++i) {
                const REDASequenceNumber s = snOf(lead + i);
                const bool value = rng() % 3 != 0;
                if (representable(lead + i)) {
                    ASSERT_TRUE(COMMENDBitmap_setBit(&bitmap, &s, value ? QEL_TRUE : QEL_FALSE)) << where;
                    model.bits[(size_t)i] = value;
                }
            }
            expectSame(model, where + " reset");
            continue;
        }
        const Wide number = randomNumberNear(rng, model);
        if (!representable(number)) {
            continue;
        }
        const REDASequenceNumber sn = snOf(number);
        const int32_t index = indexIn(model, number);
        const int32_t bitCount = (int32_t)model.bits.size();
        switch (op) {
        case 1:
        case 2: { /* setBit */
            const bool value = rng() % 4 != 0;
            ASSERT_EQ(index >= 0, (bool)COMMENDBitmap_setBit(&bitmap, &sn, value ? QEL_TRUE : QEL_FALSE)) << where;
            if (index >= 0) {
                model.bits[(size_t)index] = value;
            }
            break;
        }
        case 3: { /* getBit */
            QELBool value = 7;
            ASSERT_EQ(index >= 0, (bool)COMMENDBitmap_getBit(&bitmap, &value, &sn)) << where;
            if (index >= 0) {
                ASSERT_EQ(model.bits[(size_t)index], value == QEL_TRUE) << where;
            }
            break;
        }
        case 4: { /* findFirst */
            for (const bool wantSet : {true, false}) {
                int32_t first = -1;
                for (int32_t i = 0; i < bitCount && first < 0; ++i) {
                    first = model.bits[(size_t)i] == wantSet ? i : -1;
                }
                REDASequenceNumber found;
                ASSERT_EQ(first >= 0, (bool)COMMENDBitmap_findFirst(&bitmap, &found, wantSet ? QEL_TRUE : QEL_FALSE))
                    << where;
                ASSERT_EQ(text(model.lead + (first >= 0 ? first : bitCount)), text(wideOf(found))) << where;
            }
            break;
        }
        case 5: { /* countClearUpTo */
            int32_t expected = 0;
            if (bitCount > 0 && number >= model.lead) {
                const int32_t last = index >= 0 ? index : bitCount - 1;
                for (int32_t i = 0; i <= last; ++i) {
                    expected += model.bits[(size_t)i] ? 0 : 1;
                }
            }
            ASSERT_EQ(expected, COMMENDBitmap_countClearUpTo(&bitmap, &sn)) << where;
            break;
        }
        case 6: { /* merge a wire set near the window */
            MIGRtpsBitmap wire;
            memset(&wire, 0, sizeof(wire));
            const Wide wireLead = number - (Wide)(rng() % 128);
            if (!representable(wireLead)) {
                break;
            }
            wire.lead = snOf(wireLead);
            wire.numBits = (int32_t)(rng() % (MIG_RTPS_BITMAP_BITS_MAX + 1));
            for (uint32_t &word : wire.bits) {
                word = (uint32_t)rng() & (uint32_t)rng();
            }
            COMMENDBitmap_merge(&bitmap, &wire);
            for (int32_t i = 0; i < wire.numBits && bitCount > 0; ++i) {
                const int32_t at = indexIn(model, wireLead + i);
                if (((wire.bits[i / 32] >> (31 - i % 32)) & 1u) != 0 && at >= 0 && representable(wireLead + i)) {
                    model.bits[(size_t)at] = true;
                }
            }
            break;
        }
        case 7: { /* toRtpsBitmap */
            const int32_t asked = (int32_t)(rng() % 300);
            MIGRtpsBitmap wire;
            memset(&wire, 0xA5, sizeof(wire));
            COMMENDBitmap_toRtpsBitmap(&bitmap, &wire, asked);
            const int32_t count = asked < MIG_RTPS_BITMAP_BITS_MAX ? asked : MIG_RTPS_BITMAP_BITS_MAX;
            expectPiece(wire, model, model.lead, 0, count, where + " toRtpsBitmap");
            break;
        }
        case 8: { /* the pieces of an ACKNACK */
            MIGRtpsBitmap wire;
            memset(&wire, 0xA5, sizeof(wire));
            COMMENDBitmap_getFirstChunk(&bitmap, &wire);
            int32_t from = 0;
            int pieces = 0;
            do {
                ASSERT_LT(++pieces, 5) << where;
                const int32_t count =
                    bitCount - from < MIG_RTPS_BITMAP_BITS_MAX ? bitCount - from : MIG_RTPS_BITMAP_BITS_MAX;
                expectPiece(wire, model, model.lead + from, from, count, where + " piece " + std::to_string(pieces));
                from += count;
                memset(&wire, 0xA5, sizeof(wire));
            } while (COMMENDBitmap_getNextChunk(&bitmap, &wire));
            ASSERT_EQ(bitCount, from) << where;
            ASSERT_FALSE(COMMENDBitmap_getNextChunk(&bitmap, &wire)) << where;
            break;
        }
        case 9:
        case 10: { /* shiftLead */
            const bool ok = COMMENDBitmap_shiftLead(&bitmap, &sn);
            ASSERT_EQ(number >= model.lead, ok) << where;
            if (number > model.lead) {
                const Wide distance = number - model.lead;
                std::vector<bool> shifted((size_t)bitCount, false);
                for (int32_t i = 0; (Wide)i + distance < bitCount; ++i) {
                    shifted[(size_t)i] = model.bits[(size_t)(i + distance)];
                }
                model.bits = shifted;
                model.lead = number;
            }
            break;
        }
        default: { /* fill a stretch, as in-order arrivals do */
            for (int32_t i = index < 0 ? 0 : index; i < bitCount && rng() % 16 != 0; ++i) {
                if (representable(model.lead + i)) {
                    const REDASequenceNumber s = snOf(model.lead + i);
                    ASSERT_TRUE(COMMENDBitmap_setBit(&bitmap, &s, QEL_TRUE)) << where;
                    model.bits[(size_t)i] = true;
                }
            }
            break;
        }
        }
        expectSame(model, where + " op " + std::to_string(op));
        if (HasFatalFailure()) {
            return;
        }
    }
}

/* Sums, differences and distances of random pairs, near the word boundaries and the ends, against wide integers. */
TEST(SequenceNumberMathModel, TwoWordArithmeticMatchesWideIntegers)
{
    std::mt19937 rng(0x5EA7u);
    auto randomValue = [&]() -> Wide {
        const Wide bases[] = {0, (Wide)0xFFFFFFFFLL, (Wide)0x80000000LL, kMax, kMin, -1, (Wide)0x7FFFFFFFLL};
        if (rng() % 2 == 0) {
            return (Wide)(int64_t)(((uint64_t)rng() << 32) | rng());
        }
        Wide value = bases[rng() % (sizeof(bases) / sizeof(bases[0]))] + (Wide)(int32_t)(rng() % 64) - 32;
        return representable(value) ? value : 0;
    };
    for (int round = 0; round < 100000; ++round) {
        const Wide a = randomValue();
        const Wide b = rng() % 4 == 0 ? a + (Wide)(int32_t)(rng() % 0x100000) - 0x80000 : randomValue();
        if (!representable(b)) {
            continue;
        }
        const REDASequenceNumber left = snOf(a);
        const REDASequenceNumber right = snOf(b);
        REDASequenceNumber result;
        COMMENDSequenceNumber_add(&result, &left, &right);
        ASSERT_EQ(text(a + b), text(wideOf(result))) << text(a) << " + " << text(b);
        COMMENDSequenceNumber_subtract(&result, &left, &right);
        ASSERT_EQ(text(a - b), text(wideOf(result))) << text(a) << " - " << text(b);
        const uint32_t count = (uint32_t)rng();
        COMMENDSequenceNumber_addInt(&result, &left, count);
        ASSERT_EQ(text(a + count), text(wideOf(result))) << text(a) << " + " << count;
        const Wide difference = a > b ? a - b : b - a;
        const uint32_t expected = difference > 0x7FFFFFFF ? 0x7FFFFFFFu : (uint32_t)difference;
        ASSERT_EQ(expected, MIGRtpsSequenceNumber_getDistance(&left, &right)) << text(a) << " " << text(b);
        ASSERT_EQ(expected, MIGRtpsSequenceNumber_getDistance(&right, &left)) << text(a) << " " << text(b);
    }
}

} // namespace commend_bitmap_model_test
