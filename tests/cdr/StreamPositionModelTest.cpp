#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "CdrModelEncoder.h"
#include "cdr/ParameterList.h"
#include "cdr/Stream.h"

/*
 * Seeded random walks of the stream's position operations (alignment with
 * and without zero padding, moves, jumps to an offset, values written, read
 * and looked at, length placeholders filled later, length-prefixed windows
 * entered and left, resets) against a model of the window, the origin, the
 * position and the bytes. After every step the stream's fields and every
 * byte of its block must be the model's; the block is an exact-size heap
 * block, so nothing may be touched past the window.
 */

namespace {

struct PositionModelWindow {
    int64_t start, origin, length;
};

struct PositionModel {
    std::vector<unsigned char> image; /* the whole block */
    bool little = true;
    int64_t start = 0, origin = 0, length = 0, position = 0;
    std::vector<PositionModelWindow> windows;
    std::vector<std::pair<int64_t, int64_t>> placeholders; /* where, and the window start when reserved */

    bool fits(int64_t n) const
    {
        return n >= 0 && n <= length && position - start >= 0 && position - start <= length - n;
    }
    int64_t paddingTo(int64_t alignment) const
    {
        if (alignment <= 1)
            return 0;
        int64_t offset = position - origin;
        int64_t rest = ((offset % alignment) + alignment) % alignment;
        return rest == 0 ? 0 : alignment - rest;
    }
    bool align(int64_t alignment, bool zero)
    {
        int64_t padding = paddingTo(alignment);
        if (padding == 0)
            return true;
        if (!fits(padding))
            return false;
        if (zero) {
            for (int64_t i = 0; i < padding; ++i)
                image[(size_t)(position + i)] = 0;
        }
        position += padding;
        return true;
    }
    uint32_t get32(int64_t at) const
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            uint32_t byte = image[(size_t)(at + i)];
            value |= little ? byte << (8 * i) : byte << (8 * (3 - i));
        }
        return value;
    }
    void put32(int64_t at, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            image[(size_t)(at + i)] = (unsigned char)(little ? value >> (8 * i) : value >> (8 * (3 - i)));
    }
};

void positionModelCompare(const PositionModel &m, const QELCdrStream &s, const CdrExactWindow &block, int step)
{
    const char *base = (const char *)block.start;
    ASSERT_EQ(s.bufferStart - base, m.start) << "step " << step;
    ASSERT_EQ(s.alignmentOrigin - base, m.origin) << "step " << step;
    ASSERT_EQ(s.bufferLength, (int32_t)m.length) << "step " << step;
    ASSERT_EQ(s.currentPosition - base, m.position) << "step " << step;
    ASSERT_TRUE(std::equal(m.image.begin(), m.image.end(), block.start)) << "step " << step;
}

} // namespace

TEST(CdrStreamPositionModel, RandomWalksKeepTheWindowOriginPositionAndBytes)
{
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        CdrModelRandom random(seed);
        size_t size = random.below(64);
        std::vector<unsigned char> initial(size);
        for (unsigned char &b : initial)
            b = (unsigned char)random.next();
        CdrExactWindow block(initial.data(), size, seed % 8);
        PositionModel m;
        m.image = initial;
        m.little = random.chance(50);
        m.length = (int64_t)size;
        QELCdrStream s;
        QELCdrStream_init(&s);
        QELCdrStream_setBuffer(&s, (char *)block.start, (int32_t)size);
        QELCdrStream_setEndianness(&s, m.little ? 1 : 0);
        std::vector<QELCdrStreamWindow> windows;
        SCOPED_TRACE(testing::Message() << "seed " << seed << " size " << size);
        for (int step = 0; step < 60; ++step) {
            uint32_t action = random.below(12);
            switch (action) {
            case 0: { /* align, padding zeroed or left as it is */
                int32_t alignment = 1 << random.below(4);
                bool zero = random.chance(50);
                bool want = m.align(alignment, zero);
                ASSERT_EQ((bool)QELCdrStream_alignWithZeroPadding(&s, alignment, zero ? QEL_TRUE : QEL_FALSE), want);
                ASSERT_EQ(s.zeroPadding, 0); /* the stream's own setting comes back */
                break;
            }
            case 1: { /* move by a signed delta */
                int32_t delta = (int32_t)random.below(21) - 10;
                int64_t offset = m.position - m.start + delta;
                bool want = offset >= 0 && offset <= m.length;
                if (want)
                    m.position += delta;
                ASSERT_EQ((bool)QELCdrStream_incrementCurrentPosition(&s, delta), want);
                break;
            }
            case 2: { /* jump to an offset from the window start */
                int32_t offset = (int32_t)random.below((uint32_t)m.length + 5) - 2;
                bool want = offset >= 0 && offset <= m.length && m.start + offset >= m.origin;
                if (want)
                    m.position = m.start + offset;
                ASSERT_EQ((bool)QELCdrStream_setCurrentPositionOffset(&s, offset), want);
                break;
            }
            case 3:
            case 4: { /* an aligned unsigned long written, or read and compared */
                /* Alignment pads with zeros when writing only; a value that does not fit leaves the position there. */
                bool aligned = m.align(4, action == 3);
                bool want = aligned && m.fits(4);
                uint32_t value = random.next();
                QELBool ok;
                if (action == 3) {
                    s.zeroPadding = QEL_TRUE;
                    ok = QELCdrStream_serializeUnsignedLong(&s, value);
                    s.zeroPadding = QEL_FALSE;
                    if (want)
                        m.put32(m.position, value);
                } else {
                    uint32_t back = 0;
                    ok = QELCdrStream_deserializeUnsignedLong(&s, &back);
                    if (want)
                        ASSERT_EQ(back, m.get32(m.position)) << "step " << step;
                }
                ASSERT_EQ((bool)ok, want) << "step " << step;
                if (want)
                    m.position += 4;
                break;
            }
            case 5: { /* look without moving */
                PositionModel probe = m;
                bool want = probe.align(4, false) && probe.fits(4);
                uint32_t value = 0;
                ASSERT_EQ((bool)QELCdrStream_lookUnsignedLong(&s, &value), want);
                if (want)
                    ASSERT_EQ(value, m.get32(probe.position));
                break;
            }
            case 6: { /* a length placeholder */
                bool want = m.align(4, false) && m.fits(4);
                char *placeholder = QELCdrStream_reserveLength(&s);
                ASSERT_EQ(placeholder != nullptr, want);
                if (want) {
                    ASSERT_EQ(placeholder - (char *)block.start, m.position);
                    m.put32(m.position, 0);
                    m.placeholders.push_back({m.position, m.start});
                    m.position += 4;
                }
                break;
            }
            case 7: { /* the last placeholder of this window filled */
                if (m.placeholders.empty() || m.placeholders.back().second != m.start)
                    break;
                int64_t at = m.placeholders.back().first;
                m.placeholders.pop_back();
                int64_t distance = m.position - at;
                bool want = distance >= 4;
                if (want)
                    m.put32(at, (uint32_t)(distance - 4));
                ASSERT_EQ((bool)QELCdrStream_fillLength(&s, (char *)block.start + at), want);
                break;
            }
            case 8: { /* a length then its body as the window */
                PositionModel probe = m;
                if (!probe.align(4, false) || !probe.fits(4))
                    break;
                uint32_t remainder = (uint32_t)(m.start + m.length - probe.position - 4);
                uint32_t bodyLength = random.chance(80) ? random.below(remainder + 1) : remainder + 1 + random.below(3);
                /* The length goes in first, as a writer would have put it. */
                m.align(4, true);
                m.put32(m.position, bodyLength);
                s.zeroPadding = QEL_TRUE;
                ASSERT_TRUE(QELCdrStream_serializeUnsignedLong(&s, bodyLength));
                s.zeroPadding = QEL_FALSE;
                ASSERT_TRUE(QELCdrStream_incrementCurrentPosition(&s, -4));
                QELCdrStreamWindow window;
                uint32_t length = 0;
                char *body = nullptr;
                bool want = bodyLength <= remainder;
                ASSERT_EQ((bool)QELCdrStream_deserializeLengthPrefixedBuffer(&s, &length, &body, &window), want);
                m.position += 4;
                if (want) {
                    ASSERT_EQ(length, bodyLength);
                    ASSERT_EQ(body - (char *)block.start, m.position);
                    m.windows.push_back({m.start, m.origin, m.length});
                    windows.push_back(window);
                    m.start = m.origin = m.position;
                    m.length = bodyLength;
                }
                break;
            }
            case 9: { /* the body left: the position at its end, the enclosing window back, the origin kept */
                if (windows.empty())
                    break;
                PositionModelWindow outer = m.windows.back();
                m.windows.pop_back();
                m.position = m.start + m.length;
                QELCdrStream_restoreParameterBuffer(&s, &windows.back(), (uint32_t)m.length);
                windows.pop_back();
                m.start = outer.start;
                m.length = outer.length;
                break;
            }
            case 10: { /* back to the start of the window */
                if (random.chance(70))
                    break;
                QELCdrStream_resetPosition(&s);
                m.position = m.origin = m.start;
                break;
            }
            case 11: { /* an octet */
                bool want = m.fits(1);
                uint8_t value = (uint8_t)random.next();
                ASSERT_EQ((bool)QELCdrStream_serializeOctet(&s, value), want);
                if (want)
                    m.image[(size_t)m.position++] = value;
                break;
            }
            }
            positionModelCompare(m, s, block, step);
            if (HasFatalFailure())
                return;
        }
    }
}
