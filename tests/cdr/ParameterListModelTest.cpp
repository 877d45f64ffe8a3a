#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "CdrModelEncoder.h"
#include "cdr/ParameterList.h"
#include "cdr/Stream.h"

/*
 * Seeded random parameter lists (short and extended member headers, bodies
 * of typed values, nested lists, and on the reading side the forms only
 * other writers produce: longer header extensions, ignored entries, the
 * vendor bit) against a plain encoder, then read back with every body read
 * fully, partly or not at all, over every truncation and with member
 * lengths that claim more than is there.
 */

namespace {

const int kListValueKinds = 5; /* octet, short, long, long long, double */
const uint32_t kListValueSize[kListValueKinds] = {1, 2, 4, 8, 8};

struct ListModelValue {
    int kind;
    uint64_t bits;
};

struct ListModelMember {
    uint32_t id = 0;
    bool extended = false;
    bool mustUnderstand = false;
    bool ignored = false;        /* a PID_IGNORE entry the reader passes over */
    bool vendorBit = false;      /* bit 15 of a short header word, which the reader masks away */
    uint32_t extraExtension = 0; /* bytes of a longer extended header, which the reader skips */
    std::vector<ListModelValue> values;
    std::vector<ListModelMember> nested; /* a body that is itself a list */
    bool hasNested = false;
    uint32_t readValues = 0; /* how many of the values the reader takes before it restores the window */
    size_t lengthAt = 0;
    size_t bodyStart = 0;
    uint32_t length = 0;
};

std::vector<ListModelMember> listModelMake(CdrModelRandom &random, int depth, bool crafted)
{
    std::vector<ListModelMember> members(random.below(6));
    for (ListModelMember &m : members) {
        m.extended = random.chance(35);
        m.id = m.extended ? (random.chance(50) ? random.below(0x3F00) : random.next() & 0x0FFFFFFFu)
                          : random.below(0x3F01);
        m.mustUnderstand = random.chance(40);
        if (crafted) {
            m.ignored = !m.extended && random.chance(15);
            m.vendorBit = !m.extended && random.chance(20);
            m.extraExtension = m.extended && random.chance(50) ? 4 * random.below(4) : 0;
        }
        if (m.ignored)
            m.id = 0x3F03;
        m.hasNested = depth < 2 && !m.ignored && random.chance(20);
        if (m.hasNested) {
            m.nested = listModelMake(random, depth + 1, crafted);
        } else {
            m.values.resize(random.below(6));
            for (ListModelValue &v : m.values) {
                v = {(int)random.below(kListValueKinds), random.next64()};
                /* No NaN: a double travels through registers as a value. */
                if (v.kind == 4 && ((v.bits >> 52) & 0x7FF) == 0x7FF)
                    v.bits &= ~(1ull << 62);
            }
        }
        m.readValues = random.below((uint32_t)m.values.size() + 1);
    }
    return members;
}

void listModelEncodeValue(CdrModelEncoder &e, const ListModelValue &v, bool version2)
{
    uint32_t size = kListValueSize[v.kind];
    uint32_t cap = version2 ? 4 : 8;
    e.align(size < cap ? size : cap);
    e.put(v.bits, (int)size);
}

void listModelEncode(CdrModelEncoder &e, std::vector<ListModelMember> &members, bool version2)
{
    for (ListModelMember &m : members) {
        e.align(4);
        size_t savedOrigin = e.origin;
        if (m.extended) {
            e.put(0x7F01, 2);
            e.put(8 + m.extraExtension, 2);
            e.put(m.id | (m.mustUnderstand ? 0x40000000u : 0u), 4);
            m.lengthAt = e.bytes.size();
            e.put(0, 4);
            for (uint32_t i = 0; i < m.extraExtension; ++i)
                e.bytes.push_back(0xA5);
        } else {
            e.put(m.id | (m.mustUnderstand ? 0x4000u : 0u) | (m.vendorBit ? 0x8000u : 0u), 2);
            m.lengthAt = e.bytes.size();
            e.put(0, 2);
        }
        m.bodyStart = e.bytes.size();
        e.origin = m.bodyStart;
        if (m.hasNested) {
            listModelEncode(e, m.nested, version2);
        } else {
            for (const ListModelValue &v : m.values)
                listModelEncodeValue(e, v, version2);
        }
        e.align(4);
        m.length = (uint32_t)(e.bytes.size() - m.bodyStart);
        e.patch(m.lengthAt, m.length, m.extended ? 4 : 2);
        e.origin = savedOrigin;
    }
    e.align(4);
    e.put(0x7F02, 2);
    e.put(0, 2);
}

QELBool listModelWriteValue(QELCdrStream *s, const ListModelValue &v)
{
    switch (v.kind) {
    case 0:
        return QELCdrStream_serializeOctet(s, (uint8_t)v.bits);
    case 1:
        return QELCdrStream_serializeUnsignedShort(s, (uint16_t)v.bits);
    case 2:
        return QELCdrStream_serializeUnsignedLong(s, (uint32_t)v.bits);
    case 3:
        return QELCdrStream_serializeUnsignedLongLong(s, v.bits);
    default: {
        double d;
        memcpy(&d, &v.bits, 8);
        return QELCdrStream_serializeDouble(s, d);
    }
    }
}

QELBool listModelReadValue(QELCdrStream *s, const ListModelValue &v, bool *same)
{
    uint64_t bits = 0;
    QELBool ok;
    switch (v.kind) {
    case 0: {
        uint8_t x = 0;
        ok = QELCdrStream_deserializeOctet(s, &x);
        bits = x;
        break;
    }
    case 1: {
        uint16_t x = 0;
        ok = QELCdrStream_deserializeUnsignedShort(s, &x);
        bits = x;
        break;
    }
    case 2: {
        uint32_t x = 0;
        ok = QELCdrStream_deserializeUnsignedLong(s, &x);
        bits = x;
        break;
    }
    case 3:
        ok = QELCdrStream_deserializeUnsignedLongLong(s, &bits);
        break;
    default: {
        double d = 0;
        ok = QELCdrStream_deserializeDouble(s, &d);
        memcpy(&bits, &d, 8);
        break;
    }
    }
    uint32_t size = kListValueSize[v.kind];
    uint64_t mask = size == 8 ? ~0ull : ((1ull << (8 * size)) - 1);
    *same = *same && (bits == (v.bits & mask));
    return ok;
}

/* Writes a list as the generated serializers do: header, body, finish; the list end last. */
QELBool listModelWrite(QELCdrStream *s, const std::vector<ListModelMember> &members)
{
    for (const ListModelMember &m : members) {
        QELCdrStreamWindow window;
        char *lengthPosition = QELCdrStream_serializeParameterHeader(s, &window, m.extended, m.id, m.mustUnderstand);
        if (lengthPosition == nullptr)
            return QEL_FALSE;
        if (m.hasNested) {
            if (!listModelWrite(s, m.nested))
                return QEL_FALSE;
        } else {
            for (const ListModelValue &v : m.values) {
                if (!listModelWriteValue(s, v))
                    return QEL_FALSE;
            }
        }
        if (!QELCdrStream_finishParameterHeader(s, &window, m.extended, lengthPosition))
            return QEL_FALSE;
    }
    return QELCdrStream_serializeParameterListEnd(s);
}

/* Reads a list as the deserializers do; *same tells whether every header and value read is the model's. */
QELBool listModelRead(QELCdrStream *s, const std::vector<ListModelMember> &members, bool *same)
{
    for (const ListModelMember &m : members) {
        QELCdrStreamWindow window;
        uint32_t id = 0, length = 0;
        QELBool extended = QEL_FALSE, mustUnderstand = QEL_FALSE;
        if (!QELCdrStream_deserializeParameterHeader(s, &window, &id, &length, &extended, &mustUnderstand)) {
            return QEL_FALSE;
        }
        *same = *same && id == m.id && length == m.length && (bool)extended == m.extended &&
                (bool)mustUnderstand == m.mustUnderstand && s->bufferLength == (int32_t)length;
        if (m.hasNested) {
            if (m.readValues > 0 && !listModelRead(s, m.nested, same))
                return QEL_FALSE;
        } else if (!m.ignored) {
            for (uint32_t i = 0; i < m.readValues; ++i) {
                if (!listModelReadValue(s, m.values[i], same))
                    return QEL_FALSE;
            }
        }
        QELCdrStream_restoreParameterBuffer(s, &window, length);
    }
    QELCdrStreamWindow window;
    uint32_t id = 0, length = 0;
    QELBool extended = QEL_FALSE, mustUnderstand = QEL_FALSE;
    if (!QELCdrStream_deserializeParameterHeader(s, &window, &id, &length, &extended, &mustUnderstand)) {
        return QEL_FALSE;
    }
    *same = *same && id == QEL_CDR_PID_LIST_END && length == 0 && !extended && mustUnderstand;
    QELCdrStream_restoreParameterBuffer(s, &window, length);
    return QEL_TRUE;
}

struct ListModelRun {
    QELCdrEncapsulationId id;
    std::vector<ListModelMember> members;
    std::vector<unsigned char> bytes;
};

ListModelRun listModelMakeRun(uint32_t seed, bool crafted)
{
    CdrModelRandom random(seed);
    ListModelRun run;
    const QELCdrEncapsulationId ids[] = {QEL_CDR_ENCAPSULATION_ID_PL_CDR_BE, QEL_CDR_ENCAPSULATION_ID_PL_CDR_LE,
                                         QEL_CDR_ENCAPSULATION_ID_PL_CDR2_BE, QEL_CDR_ENCAPSULATION_ID_PL_CDR2_LE};
    run.id = ids[random.below(4)];
    run.members = listModelMake(random, 0, crafted);
    CdrModelEncoder e;
    e.little = QELCdrEncapsulation_isLittleEndian(run.id);
    e.putBigEndian(run.id, 2);
    e.putBigEndian(0, 2);
    e.origin = 4;
    listModelEncode(e, run.members, QELCdrEncapsulation_isVersion2(run.id));
    run.bytes = e.bytes;
    return run;
}

QELBool listModelReadRun(const ListModelRun &run, const unsigned char *bytes, size_t length, size_t shift, bool *same)
{
    CdrExactWindow in(bytes, length, shift);
    QELCdrStream s;
    QELCdrStream_init(&s);
    QELCdrStream_setBuffer(&s, (char *)in.start, (int32_t)in.size);
    *same = true;
    if (!QELCdrStream_readEncapsulationHeader(&s))
        return QEL_FALSE;
    QELBool ok = listModelRead(&s, run.members, same);
    *same = *same && (!ok || QELCdrStream_getCurrentPositionOffset(&s) == (int32_t)length);
    return ok;
}

QELBool listModelWriteRun(const ListModelRun &run, CdrExactWindow &out)
{
    QELCdrStream s;
    QELCdrStream_init(&s);
    QELCdrStream_setBuffer(&s, (char *)out.start, (int32_t)out.size);
    s.zeroPadding = QEL_TRUE;
    s.inParameterList = 1;
    return QELCdrStream_writeEncapsulationHeader(&s, run.id) && listModelWrite(&s, run.members) &&
           QELCdrStream_getCurrentPositionOffset(&s) == (int32_t)out.size;
}

void listModelTopLengths(std::vector<const ListModelMember *> *out, const std::vector<ListModelMember> &members)
{
    for (const ListModelMember &m : members)
        out->push_back(&m);
}

} // namespace

TEST(CdrParameterListModel, WrittenListsMatchTheModelAndReadBack)
{
    for (uint32_t seed = 1; seed <= 500; ++seed) {
        SCOPED_TRACE(seed);
        ListModelRun run = listModelMakeRun(seed, false);
        CdrExactWindow out(nullptr, run.bytes.size(), seed % 8);
        ASSERT_TRUE(listModelWriteRun(run, out));
        ASSERT_EQ(std::vector<unsigned char>(out.start, out.start + out.size), run.bytes);
        bool same = false;
        EXPECT_TRUE(listModelReadRun(run, run.bytes.data(), run.bytes.size(), seed % 5, &same));
        EXPECT_TRUE(same);
    }
}

/* Headers only other writers produce: a longer extension, ignored entries, the vendor bit of a short word. */
TEST(CdrParameterListModel, ReaderPassesOverLongerExtensionsAndIgnoredEntries)
{
    for (uint32_t seed = 1; seed <= 500; ++seed) {
        SCOPED_TRACE(seed);
        ListModelRun run = listModelMakeRun(seed, true);
        bool same = false;
        EXPECT_TRUE(listModelReadRun(run, run.bytes.data(), run.bytes.size(), seed % 3, &same));
        EXPECT_TRUE(same);
    }
}

/* Any shorter window fails the write or the read before the list end, without touching a byte past it. */
TEST(CdrParameterListModel, EveryTruncationFailsInsideTheWindow)
{
    for (uint32_t seed = 1; seed <= 120; ++seed) {
        SCOPED_TRACE(seed);
        ListModelRun run = listModelMakeRun(seed, seed % 2 == 0);
        for (size_t length = 0; length < run.bytes.size(); ++length) {
            SCOPED_TRACE(length);
            bool same = false;
            EXPECT_FALSE(listModelReadRun(run, run.bytes.data(), length, length % 8, &same));
            EXPECT_TRUE(same);
            if (seed % 2 == 1) {
                CdrExactWindow out(nullptr, length, length % 4);
                EXPECT_FALSE(listModelWriteRun(run, out));
            }
        }
    }
}

/* A member length or header extension that claims more than the rest of the window fails that header. */
TEST(CdrParameterListModel, LengthsBeyondTheWindowFailTheHeader)
{
    int checked = 0;
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        ListModelRun run = listModelMakeRun(seed, true);
        std::vector<const ListModelMember *> top;
        listModelTopLengths(&top, run.members);
        CdrModelRandom random(seed * 131u);
        for (size_t i = 0; i < top.size(); ++i) {
            const ListModelMember &m = *top[i];
            uint32_t remainder = (uint32_t)(run.bytes.size() - m.bodyStart);
            std::vector<uint32_t> bogus = {remainder + 1, remainder + 1 + random.below(200)};
            if (m.extended) {
                bogus.push_back(0x7FFFFFFFu);
                bogus.push_back(0x80000000u);
                bogus.push_back(0xFFFFFFFFu);
            }
            for (uint32_t value : bogus) {
                SCOPED_TRACE(testing::Message() << "seed " << seed << " member " << i << " length " << value);
                CdrModelEncoder patched;
                patched.bytes = run.bytes;
                patched.little = QELCdrEncapsulation_isLittleEndian(run.id);
                patched.patch(m.lengthAt, value, m.extended ? 4 : 2);
                bool same = false;
                EXPECT_FALSE(listModelReadRun(run, patched.bytes.data(), patched.bytes.size(), value % 8, &same));
                ++checked;
            }
            if (m.extended) {
                /* An extension length that runs past the end. */
                CdrModelEncoder patched;
                patched.bytes = run.bytes;
                patched.little = QELCdrEncapsulation_isLittleEndian(run.id);
                patched.patch(m.lengthAt - 6, 8 + remainder + 1 + m.extraExtension, 2);
                bool same = false;
                EXPECT_FALSE(listModelReadRun(run, patched.bytes.data(), patched.bytes.size(), 1, &same));
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 500);
}
