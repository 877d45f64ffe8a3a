#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "mig/Rtps.h"
#include "mig/RtpsBitmap.h"

/*
 * Random operations on wire sequence-number sets, each checked against a
 * plain model: a lead held as a wide integer and a list of booleans, one per
 * bit in use. Bits past numBits are not part of the model; the operations
 * that lengthen a set (copyResized, decoding) say what the new bits hold.
 */
namespace rtps_bitmap_model_test {

namespace {

typedef __int128 Wide;

struct Model {
    Wide lead = 0;
    std::vector<bool> bits;
};

REDASequenceNumber snOf(Wide value)
{
    return MIGRtps_snFromInt64((int64_t)(uint64_t)(unsigned __int128)value);
}

Wide wideOf(const REDASequenceNumber &sn)
{
    return (Wide)MIGRtps_snToInt64(&sn);
}

std::string text(Wide value)
{
    return std::to_string((long long)(int64_t)(uint64_t)(unsigned __int128)value);
}

/* Leads in the places where the two words carry, borrow or end. */
Wide randomLead(std::mt19937 &rng)
{
    const Wide bases[] = {1,
                          1000,
                          (Wide)0xFFFFFF00LL,
                          (Wide)0x7FFFFF00LL,
                          (Wide)0x1FFFFFF00LL,
                          (Wide)INT64_MAX - 300,
                          (Wide)INT64_MIN + 5,
                          -200};
    return bases[rng() % (sizeof(bases) / sizeof(bases[0]))] + (Wide)(rng() % 300);
}

/* A number near the set: inside, just outside, or far off. */
Wide randomNumberNear(std::mt19937 &rng, const Model &model)
{
    switch (rng() % 8) {
    case 0:
        return model.lead - 1 - (Wide)(rng() % 40);
    case 1:
        return model.lead + (Wide)model.bits.size() + (Wide)(rng() % 40);
    case 2:
        return model.lead + (Wide)model.bits.size() - 1;
    case 3:
        return (Wide)(int64_t)(((uint64_t)rng() << 32) | rng());
    default:
        return model.lead + (Wide)(rng() % (model.bits.size() + 1));
    }
}

bool representable(Wide value)
{
    return value >= (Wide)INT64_MIN && value <= (Wide)INT64_MAX;
}

/* Fills both with a random set of numBits bits at lead; the words past numBits get noise. */
void randomSet(std::mt19937 &rng, MIGRtpsBitmap *bitmap, Model *model, Wide lead, int32_t numBits)
{
    memset(bitmap, 0, sizeof(*bitmap));
    bitmap->lead = snOf(lead);
    bitmap->numBits = numBits;
    for (uint32_t &word : bitmap->bits) {
        word = (uint32_t)rng();
    }
    const unsigned density = rng() % 4; /* 0: sparse ... 3: dense */
    model->lead = lead;
    model->bits.assign((size_t)numBits, false);
    for (int32_t i = 0; i < numBits; ++i) {
        const bool value = rng() % 4 < density || (density == 3 && rng() % 8 != 0);
        model->bits[(size_t)i] = value;
        const uint32_t mask = 1u << (31 - i % 32);
        bitmap->bits[i / 32] = value ? (bitmap->bits[i / 32] | mask) : (bitmap->bits[i / 32] & ~mask);
    }
}

int32_t randomNumBits(std::mt19937 &rng)
{
    const int32_t edges[] = {0, 1, 8, 16, 24, 31, 32, 33, 63, 64, 65, 255, 256};
    return rng() % 3 == 0 ? edges[rng() % (sizeof(edges) / sizeof(edges[0]))] : (int32_t)(rng() % 257);
}

void expectSame(const MIGRtpsBitmap &bitmap, const Model &model, const std::string &where)
{
    ASSERT_EQ((int32_t)model.bits.size(), bitmap.numBits) << where;
    ASSERT_EQ(text(model.lead), text(wideOf(bitmap.lead))) << where;
    for (int32_t i = 0; i < bitmap.numBits; ++i) {
        const bool raw = ((bitmap.bits[i / 32] >> (31 - i % 32)) & 1u) != 0;
        ASSERT_EQ(model.bits[(size_t)i], raw) << where << " bit " << i;
    }
}

int32_t indexIn(const Model &model, Wide sn)
{
    const Wide distance = sn - model.lead;
    return distance < 0 || distance >= (Wide)model.bits.size() ? -1 : (int32_t)distance;
}

/* The trimming rule on the model: whole words of ones go, then a last word's trailing bytes of ones. */
void trimModel(Model *model)
{
    std::vector<bool> &bits = model->bits;
    int32_t numBits = (int32_t)bits.size();
    auto allSet = [&](int32_t from, int32_t to) {
        for (int32_t i = from; i < to; ++i) {
            if (!bits[(size_t)i]) {
                return false;
            }
        }
        return true;
    };
    const int32_t partial = numBits % 32;
    if (partial != 0) {
        if (!allSet(numBits - partial, numBits)) {
            return;
        }
        numBits -= partial;
    }
    while (numBits > 0 && allSet(numBits - 32, numBits)) {
        numBits -= 32;
    }
    if (numBits > 0) {
        const int32_t start = numBits - 32;
        if (allSet(numBits - 24, numBits)) {
            numBits = start + 8;
        } else if (allSet(numBits - 16, numBits)) {
            numBits = start + 16;
        } else if (allSet(numBits - 8, numBits)) {
            numBits = start + 24;
        }
    }
    bits.resize((size_t)numBits);
}

} // namespace

/*
 * Updates and queries in random order on sets at leads where the words carry
 * (around 2^32), near the top and the bottom of the range and around zero:
 * after every step the set matches the model bit for bit.
 */
TEST(RtpsBitmapModel, RandomOperationsMatchAPlainBitList)
{
    std::mt19937 rng(0x5EB17u);
    for (int round = 0; round < 300; ++round) {
        MIGRtpsBitmap bitmap;
        Model model;
        randomSet(rng, &bitmap, &model, randomLead(rng), randomNumBits(rng));
        for (int step = 0; step < 60; ++step) {
            const std::string where = "round " + std::to_string(round) + " step " + std::to_string(step);
            const unsigned op = rng() % 14;
            const Wide number = randomNumberNear(rng, model);
            if (!representable(number)) {
                continue;
            }
            const REDASequenceNumber sn = snOf(number);
            const int32_t index = indexIn(model, number);
            const int32_t numBits = (int32_t)model.bits.size();
            switch (op) {
            case 0: { /* setBit */
                const bool value = rng() % 2 == 0;
                ASSERT_EQ(index >= 0, (bool)MIGRtpsBitmap_setBit(&bitmap, &sn, value ? QEL_TRUE : QEL_FALSE)) << where;
                if (index >= 0) {
                    model.bits[(size_t)index] = value;
                }
                break;
            }
            case 1: { /* getBit */
                QELBool value = 7;
                ASSERT_EQ(index >= 0, (bool)MIGRtpsBitmap_getBit(&bitmap, &value, &sn)) << where;
                if (index >= 0) {
                    ASSERT_EQ(model.bits[(size_t)index], value == QEL_TRUE) << where;
                } else {
                    ASSERT_EQ(7, value) << where;
                }
                break;
            }
            case 2: { /* findFirstBit and findLastBit */
                for (const bool value : {true, false}) {
                    int32_t first = -1;
                    int32_t last = -1;
                    for (int32_t i = 0; i < numBits; ++i) {
                        if (model.bits[(size_t)i] == value) {
                            last = i;
                            first = first < 0 ? i : first;
                        }
                    }
                    REDASequenceNumber found;
                    ASSERT_EQ(first >= 0, (bool)MIGRtpsBitmap_findFirstBit(&bitmap, &found, value)) << where;
                    ASSERT_EQ(text(first >= 0 ? model.lead + first : model.lead + numBits), text(wideOf(found)))
                        << where;
                    ASSERT_EQ(last >= 0, (bool)MIGRtpsBitmap_findLastBit(&bitmap, &found, value)) << where;
                    ASSERT_EQ(text(last >= 0 ? model.lead + last : model.lead - 1), text(wideOf(found))) << where;
                }
                break;
            }
            case 3: { /* countBits and countClearBitsUntil */
                int32_t ones = 0;
                for (bool bit : model.bits) {
                    ones += bit ? 1 : 0;
                }
                ASSERT_EQ(ones, MIGRtpsBitmap_countBits(&bitmap, QEL_TRUE)) << where;
                ASSERT_EQ(numBits - ones, MIGRtpsBitmap_countBits(&bitmap, QEL_FALSE)) << where;
                int32_t expected = number < model.lead ? 0 : -1;
                if (index >= 0) {
                    expected = 0;
                    for (int32_t i = 0; i <= index; ++i) {
                        expected += model.bits[(size_t)i] ? 0 : 1;
                    }
                }
                ASSERT_EQ(expected, MIGRtpsBitmap_countClearBitsUntil(&bitmap, &sn)) << where;
                break;
            }
            case 4: { /* setRange */
                const Wide other = randomNumberNear(rng, model);
                if (!representable(other)) {
                    break;
                }
                const REDASequenceNumber last = snOf(other);
                const bool value = rng() % 2 == 0;
                ASSERT_EQ(other >= number,
                          (bool)MIGRtpsBitmap_setRange(&bitmap, &sn, &last, value ? QEL_TRUE : QEL_FALSE))
                    << where;
                for (int32_t i = 0; i < numBits && other >= number; ++i) {
                    if (model.lead + i >= number && model.lead + i <= other) {
                        model.bits[(size_t)i] = value;
                    }
                }
                break;
            }
            case 5: { /* merge a random source near this set */
                MIGRtpsBitmap source;
                Model sourceModel;
                const Wide sourceLead = model.lead - 100 + (Wide)(rng() % 400);
                if (!representable(sourceLead)) {
                    break;
                }
                randomSet(rng, &source, &sourceModel, sourceLead, randomNumBits(rng));
                MIGRtpsBitmap_merge(&bitmap, &source);
                for (int32_t i = 0; i < (int32_t)sourceModel.bits.size(); ++i) {
                    const int32_t at = indexIn(model, sourceModel.lead + i);
                    if (sourceModel.bits[(size_t)i] && at >= 0) {
                        model.bits[(size_t)at] = true;
                    }
                }
                break;
            }
            case 6: { /* copyResized, into itself or into a fresh target */
                const int32_t newBits = randomNumBits(rng);
                if (rng() % 2 == 0) {
                    MIGRtpsBitmap_copyResized(&bitmap, &bitmap, newBits);
                } else {
                    MIGRtpsBitmap target;
                    for (uint32_t &word : target.bits) {
                        word = (uint32_t)rng();
                    }
                    target.lead = snOf(12345);
                    target.numBits = 77;
                    MIGRtpsBitmap_copyResized(&target, &bitmap, newBits);
                    bitmap = target;
                }
                model.bits.resize((size_t)newBits, false);
                break;
            }
            case 7: { /* shiftLead */
                const bool ok = MIGRtpsBitmap_shiftLead(&bitmap, &sn);
                ASSERT_EQ(number >= model.lead, ok) << where;
                if (number > model.lead) {
                    const Wide shift = number - model.lead;
                    std::vector<bool> shifted((size_t)numBits, false);
                    for (int32_t i = 0; i < numBits; ++i) {
                        if (shift + i < numBits) {
                            shifted[(size_t)i] = model.bits[(size_t)(shift + i)];
                        }
                    }
                    model.bits = shifted;
                    model.lead = number;
                }
                break;
            }
            case 8: { /* truncateAfter */
                MIGRtpsBitmap_truncateAfter(&bitmap, &sn);
                if (number < model.lead) {
                    model.bits.clear();
                } else if (number - model.lead < numBits) {
                    model.bits.resize((size_t)(number - model.lead + 1));
                }
                break;
            }
            case 9: { /* truncateBefore */
                const int32_t maxClear = rng() % 3 == 0 ? 0 : (int32_t)(rng() % 12);
                MIGRtpsBitmap_truncateBefore(&bitmap, &sn, maxClear);
                const Wide start = number < model.lead ? 0 : number - model.lead;
                if (start >= numBits) {
                    break;
                }
                if (maxClear == 0) {
                    model.bits.resize((size_t)start);
                } else if (maxClear < numBits - start) {
                    int32_t clear = 0;
                    for (int32_t i = (int32_t)start; i < numBits; ++i) {
                        if (!model.bits[(size_t)i] && ++clear == maxClear) {
                            model.bits.resize((size_t)i + 1);
                            break;
                        }
                    }
                }
                break;
            }
            case 10: /* invert */
                MIGRtpsBitmap_invert(&bitmap);
                model.bits.flip();
                break;
            case 11: /* trimTrailingOnes */
                MIGRtpsBitmap_trimTrailingOnes(&bitmap);
                trimModel(&model);
                break;
            default: /* start again with a fresh set */
                randomSet(rng, &bitmap, &model, randomLead(rng), randomNumBits(rng));
                break;
            }
            expectSame(bitmap, model, where + " op " + std::to_string(op));
            if (::testing::Test::HasFatalFailure()) {
                return;
            }
        }
    }
}

/*
 * Random sets written in the wire layout, in either byte order and with noise
 * in the bits past numBits, into heap buffers of exactly the set's size:
 * decoding gives the set back and moves the cursor past it; a count below 0
 * or above 256, or any shorter length, is refused without moving the cursor.
 */
TEST(RtpsBitmapModel, DecodedSetsMatchTheirWireForm)
{
    std::mt19937 rng(0xDEC0DEu);
    for (int round = 0; round < 2000; ++round) {
        const bool fragmentSet = rng() % 3 == 0;
        const bool bigEndian = rng() % 2 == 0;
        const int32_t fixedSize = fragmentSet ? 8 : 12;
        MIGRtpsBitmap source;
        Model model;
        Wide lead = fragmentSet ? (Wide)(rng() % 3 == 0 ? 0xFFFFFF00u + rng() % 256 : rng() % 5000)
                                : (Wide)1 + (Wide)(randomLead(rng) & (Wide)INT64_MAX);
        if (lead > (Wide)INT64_MAX) {
            lead = 1;
        }
        randomSet(rng, &source, &model, lead, randomNumBits(rng));
        int32_t announced = source.numBits;
        const unsigned badKind = rng() % 8;
        if (badKind == 0) {
            announced = 257 + (int32_t)(rng() % 1000);
        } else if (badKind == 1) {
            announced = -1 - (int32_t)(rng() % 1000);
        } else if (badKind == 2) {
            announced = rng() % 2 == 0 ? INT32_MIN : INT32_MAX;
        }
        const int32_t words = MIGRtpsBitmap_getWordCount(&source);
        const int32_t size = fixedSize + 4 * words;
        const int32_t shortBy = rng() % 6 == 0 ? 1 + (int32_t)(rng() % (uint32_t)size) : 0;
        std::unique_ptr<unsigned char[]> wire(new unsigned char[(size_t)(size - shortBy)]);
        std::vector<unsigned char> bytes((size_t)size);
        if (fragmentSet) {
            MIGRtps_write32(bytes.data(), source.lead.low, !bigEndian);
        } else {
            MIGRtps_writeSequenceNumber(bytes.data(), &source.lead, !bigEndian);
        }
        MIGRtps_write32(bytes.data() + fixedSize - 4, (uint32_t)announced, !bigEndian);
        for (int32_t w = 0; w < words; ++w) {
            MIGRtps_write32(bytes.data() + fixedSize + 4 * w, source.bits[w], !bigEndian);
        }
        memcpy(wire.get(), bytes.data(), (size_t)(size - shortBy));
        MIGRtpsBitmap decoded;
        memset(&decoded, 0xA5, sizeof(decoded));
        const unsigned char *cursor = wire.get();
        const QELBool swap = bigEndian ? QEL_TRUE : QEL_FALSE; /* the host is little-endian */
        const QELBool ok = fragmentSet
                               ? MIGRtpsBitmap_deserializeFragmentNumberSet(&decoded, &cursor, swap, size - shortBy)
                               : MIGRtpsBitmap_deserialize(&decoded, &cursor, swap, size - shortBy);
        const std::string where = "round " + std::to_string(round) + " numBits " + std::to_string(announced) +
                                  " short by " + std::to_string(shortBy);
        const bool valid = badKind > 2 && shortBy == 0;
        ASSERT_EQ(valid, (bool)ok) << where;
        if (!valid) {
            ASSERT_EQ(0, decoded.numBits) << where;
            ASSERT_EQ(wire.get(), cursor) << where;
            continue;
        }
        ASSERT_EQ(wire.get() + size, cursor) << where;
        expectSame(decoded, model, where);
        int32_t ones = 0;
        for (bool bit : model.bits) {
            ones += bit ? 1 : 0;
        }
        ASSERT_EQ(ones, MIGRtpsBitmap_countBits(&decoded, QEL_TRUE)) << where;
    }
}

/* A count stored above 256 is taken as 256: counting stays inside the record's eight words. */
TEST(RtpsBitmapModel, CountsOfAnOverlongSetStayInsideTheRecord)
{
    std::unique_ptr<MIGRtpsBitmap> bitmap(new MIGRtpsBitmap());
    bitmap->lead = snOf(1);
    bitmap->numBits = 300;
    memset(bitmap->bits, 0xFF, sizeof(bitmap->bits));
    bitmap->bits[7] = 0xFFFF0000u;
    EXPECT_EQ(240, MIGRtpsBitmap_countBits(bitmap.get(), QEL_TRUE));
    EXPECT_EQ(16, MIGRtpsBitmap_countBits(bitmap.get(), QEL_FALSE));
}

} // namespace rtps_bitmap_model_test
