#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "osapi/Heap.h"
#include "xcdr/ExecutionContext.h"
#include "xcdr/FullDeserialize.h"
#include "xcdr/FullSerialize.h"
#include "xcdr/SampleProgram.h"
#include "xcdr/SerializedSize.h"
#include "xcdr/Skip.h"
#include "xcdr/TestBinding.h"
#include "xcdr/TypePluginProgramGeneration.h"
#include "xcdr/XCdrLogCapture.h"

namespace {

typedef std::vector<unsigned char> Bytes;

struct Versions {
    bool xcdr2;
    bool little;
};
const Versions kVersions[] = {{false, true}, {false, false}, {true, true}, {true, false}};

/* A long and a short, in the mutable type mutablePair makes. */
struct LongAndShort {
    int32_t a;
    int16_t b;
};

/* A mutable union of a number (label 1) and an unbounded text (label 2), sharing their storage. */
struct NumberOrText {
    int32_t d;
    union {
        int32_t a;
        char *t;
    };
};

class FullDeserialize : public ::testing::Test {
protected:
    /* The type of NumberOrText, bound to its layout; the caller owns it. */
    QELCdrTypeCode *numberOrText()
    {
        QELCdrTypeCode *type = tcNew(DDS_TK_UNION | QEL_CDR_TYPECODE_FLAG_MUTABLE, "Choice");
        type->contentType = tcPrimitive(DDS_TK_LONG);
        tcSetLabels(tcAddMember(type, "a", tcPrimitive(DDS_TK_LONG), 0, 1), {1});
        tcSetLabels(tcAddMember(type, "t", tcBounded(DDS_TK_STRING, QEL_CDR_TYPECODE_UNBOUNDED), 0, 2), {2});
        binding.bind(type, sizeof(NumberOrText),
                     {offsetof(NumberOrText, d), offsetof(NumberOrText, a), offsetof(NumberOrText, t)});
        return type;
    }
    /* A mutable LongAndShort whose members have the ids given, bound to its layout; the fixture owns it. */
    QELCdrTypeCode *mutablePair(int32_t idA, int32_t idB)
    {
        QELCdrTypeCode *type = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_MUTABLE, "Pair");
        tcAddMember(type, "a", tcPrimitive(DDS_TK_LONG), QEL_CDR_TYPECODE_MEMBER_REQUIRED, idA);
        tcAddMember(type, "b", tcPrimitive(DDS_TK_SHORT), QEL_CDR_TYPECODE_MEMBER_REQUIRED, idB);
        binding.bind(type, sizeof(LongAndShort), {offsetof(LongAndShort, a), offsetof(LongAndShort, b)});
        types.push_back(type);
        return type;
    }
    QELXCdrProgram *program(QELCdrTypeCode *type, QELXCdrProgramKind kind, const Versions &v)
    {
        QELXCdrProgramParameters p = {};
        p.littleEndian = v.little;
        p.xcdr2 = v.xcdr2;
        p.resolveAliases = 1;
        p.enumAsPrimitive = 1;
        p.externalStride = sizeof(void *);
        QELXCdrProgram *result = QELXCdrInterpreter_generateTypePluginProgram(type, nullptr, kind, &p);
        EXPECT_NE(result, nullptr);
        programs.push_back(result);
        return result;
    }
    Bytes write(QELCdrTypeCode *type, const void *sample, const Versions &v)
    {
        QELXCdrProgram *p = program(type, QEL_XCDR_PROGRAM_SERIALIZE, v);
        Bytes buffer(1024, 0xEE);
        QELCdrStream stream;
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, (char *)buffer.data(), (int32_t)buffer.size());
        QELCdrStream_setEndianness(&stream, v.little ? 1 : 0);
        stream.zeroPadding = 1;
        QELXCdrExecutionContext context = {};
        EXPECT_TRUE(QELXCdrInterpreter_fullSerializeSample(&stream, sample, type, p, &context));
        buffer.resize((size_t)(stream.currentPosition - stream.bufferStart));
        return buffer;
    }
    bool read(QELCdrTypeCode *type, void *sample, const Versions &v, const Bytes &bytes,
              const QELXCdrDeserializeOptions *options = nullptr)
    {
        QELXCdrProgram *p = program(type, QEL_XCDR_PROGRAM_DESERIALIZE, v);
        Bytes copy(bytes);
        QELCdrStream stream;
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, (char *)copy.data(), (int32_t)copy.size());
        QELCdrStream_setEndianness(&stream, v.little ? 1 : 0);
        QELXCdrExecutionContext context = {};
        context.logStreamErrors = 1;
        context.logDataErrors = 1;
        return QELXCdrInterpreter_fullDeserializeSample(sample, &stream, type, p, options, &context) != 0;
    }
    /* The size the serialized-size program computes for the sample. */
    size_t exactSize(QELCdrTypeCode *type, const void *sample, const Versions &v)
    {
        QELXCdrProgram *p = program(type, QEL_XCDR_PROGRAM_GET_SERIALIZED_SIZE, v);
        QELXCdrExecutionContext context = {};
        uint32_t size = 0;
        EXPECT_TRUE(QELXCdrInterpreter_getSerSampleSize(&size, sample, type, p, &context));
        return size;
    }
    /* The bytes the skip program passes over when more data follows the sample; one more than there are on failure. */
    size_t skipped(QELCdrTypeCode *type, Bytes bytes, const Versions &v)
    {
        const size_t size = bytes.size();
        bytes.insert(bytes.end(), {0xAB, 0xAB, 0xAB, 0xAB});
        QELCdrStream stream;
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, (char *)bytes.data(), (int32_t)bytes.size());
        QELCdrStream_setEndianness(&stream, v.little ? 1 : 0);
        QELXCdrExecutionContext context = {};
        if (!QELXCdrInterpreter_skipSample(&stream, type, program(type, QEL_XCDR_PROGRAM_SKIP, v), &context))
            return size + 1;
        return (size_t)(stream.currentPosition - stream.bufferStart);
    }
    void TearDown() override
    {
        for (QELXCdrProgram *p : programs) QELXCdrProgram_delete(p);
        for (QELCdrTypeCode *t : types) QELCdrTypeCode_delete(t);
    }
    TestBinding binding;
    std::vector<QELXCdrProgram *> programs;
    std::vector<QELCdrTypeCode *> types;
};

struct Record {
    int32_t *maybe;
    char *name;
    double value;
    QELXCdrSampleSequence shorts;
    int8_t tail;
};

QELCdrTypeCode *recordType(TestBinding &binding, uint32_t flags)
{
    QELCdrTypeCode *type = tcNew(DDS_TK_STRUCT | flags, "Record");
    tcAddMember(type, "maybe", tcPrimitive(DDS_TK_LONG), 0);
    tcAddMember(type, "name", tcBounded(DDS_TK_STRING, QEL_CDR_TYPECODE_UNBOUNDED));
    tcAddMember(type, "value", tcPrimitive(DDS_TK_DOUBLE));
    tcAddMember(type, "shorts", tcBounded(DDS_TK_SEQUENCE, 4, tcPrimitive(DDS_TK_SHORT)));
    tcAddMember(type, "tail", tcPrimitive(DDS_TK_CHAR));
    binding.bind(type, sizeof(Record),
                 {offsetof(Record, maybe), offsetof(Record, name), offsetof(Record, value), offsetof(Record, shorts),
                  offsetof(Record, tail)});
    return type;
}

void release(Record &r)
{
    if (r.maybe != nullptr) QELOsapiHeap_freeBufferNotAligned(r.maybe);
    if (r.name != nullptr) QELOsapiHeap_freeString(r.name);
    r.maybe = nullptr;
    r.name = nullptr;
}

} // namespace

TEST_F(FullDeserialize, RoundTripsInEveryEncodingAndExtensibility)
{
    const uint32_t kinds[] = {QEL_CDR_TYPECODE_FLAG_FINAL, 0, QEL_CDR_TYPECODE_FLAG_MUTABLE};
    for (uint32_t flags : kinds) {
        QELCdrTypeCode *type = recordType(binding, flags);
        types.push_back(type);
        for (const Versions &v : kVersions) {
            for (bool withOptional : {false, true}) {
                int32_t maybe = -7;
                int16_t shorts[3] = {1, -2, 3};
                char name[] = "hello";
                Record in = {withOptional ? &maybe : nullptr, name, 2.5, {shorts, 3, 3}, 'z'};
                Bytes bytes = write(type, &in, v);
                int16_t received[4] = {};
                Record out = {nullptr, nullptr, 0, {received, 0, 4}, 0};
                ASSERT_TRUE(read(type, &out, v, bytes)) << flags << v.xcdr2 << v.little;
                EXPECT_EQ(out.maybe != nullptr, withOptional);
                if (withOptional && out.maybe != nullptr) {
                    EXPECT_EQ(*out.maybe, -7);
                }
                ASSERT_NE(out.name, nullptr);
                EXPECT_STREQ(out.name, "hello");
                EXPECT_EQ(out.value, 2.5);
                EXPECT_EQ(out.shorts.length, 3u);
                EXPECT_EQ(received[1], -2);
                EXPECT_EQ(out.tail, 'z');
                release(out);
            }
        }
    }
}

/* Value types two levels deep: each level's members are written and read back, in every extensibility and encoding. */
TEST_F(FullDeserialize, ValueTypesCarryTheMembersOfEveryBase)
{
    struct Base {
        int32_t x;
        char *s;
    };
    struct Middle {
        Base base;
        int16_t y;
    };
    struct Derived {
        Middle middle;
        double z;
    };
    const uint32_t kinds[] = {QEL_CDR_TYPECODE_FLAG_FINAL, 0, QEL_CDR_TYPECODE_FLAG_MUTABLE};
    for (uint32_t flags : kinds) {
        QELCdrTypeCode *base = tcNew(DDS_TK_VALUE | flags, "Base");
        base->contentType = &QELCdrTypeCode_g_null;
        tcAddMember(base, "x", tcPrimitive(DDS_TK_LONG));
        tcAddMember(base, "s", tcBounded(DDS_TK_STRING, QEL_CDR_TYPECODE_UNBOUNDED));
        binding.bind(base, sizeof(Base), {offsetof(Base, x), offsetof(Base, s)});
        QELCdrTypeCode *middle = tcNew(DDS_TK_VALUE | flags, "Middle");
        middle->contentType = base;
        tcAddMember(middle, "y", tcPrimitive(DDS_TK_SHORT), QEL_CDR_TYPECODE_MEMBER_REQUIRED, 2);
        binding.bind(middle, sizeof(Middle), {offsetof(Middle, y)});
        QELCdrTypeCode *derived = tcNew(DDS_TK_VALUE | flags, "Derived");
        derived->contentType = middle;
        tcAddMember(derived, "z", tcPrimitive(DDS_TK_DOUBLE), QEL_CDR_TYPECODE_MEMBER_REQUIRED, 3);
        binding.bind(derived, sizeof(Derived), {offsetof(Derived, z)});
        types.push_back(derived);
        for (const Versions &v : kVersions) {
            SCOPED_TRACE(std::to_string(flags) + (v.xcdr2 ? " xcdr2" : " xcdr1") + (v.little ? " little" : " big"));
            char text[] = "base text";
            Derived in;
            memset(&in, 0, sizeof(in));
            in.middle.base.x = -11;
            in.middle.base.s = text;
            in.middle.y = 22;
            in.z = 3.5;
            Derived out;
            memset(&out, 0, sizeof(out));
            const Bytes bytes = write(derived, &in, v);
            EXPECT_EQ(exactSize(derived, &in, v), bytes.size());
            EXPECT_EQ(skipped(derived, bytes, v), bytes.size());
            ASSERT_TRUE(read(derived, &out, v, bytes));
            EXPECT_EQ(out.middle.base.x, -11);
            ASSERT_NE(out.middle.base.s, nullptr);
            EXPECT_STREQ(out.middle.base.s, "base text");
            EXPECT_EQ(out.middle.y, 22);
            EXPECT_EQ(out.z, 3.5);
            QELOsapiHeap_freeString(out.middle.base.s);
        }
    }
}

TEST_F(FullDeserialize, TruncatedDataFailsOrEndsAtAMemberBoundary)
{
    const uint32_t kinds[] = {QEL_CDR_TYPECODE_FLAG_FINAL, 0, QEL_CDR_TYPECODE_FLAG_MUTABLE};
    for (uint32_t flags : kinds) {
        QELCdrTypeCode *type = recordType(binding, flags);
        types.push_back(type);
        for (const Versions &v : kVersions) {
            int32_t maybe = 11;
            int16_t shorts[2] = {4, 5};
            char name[] = "abc";
            Record in = {&maybe, name, 1.0, {shorts, 2, 2}, 'q'};
            Bytes bytes = write(type, &in, v);
            for (size_t n = 0; n < bytes.size(); ++n) {
                XCdrLogCapture capture; /* failures are expected here */
                int16_t received[4] = {};
                Record out = {nullptr, nullptr, -1.0, {received, 0, 4}, 'x'};
                Bytes cut(bytes.begin(), bytes.begin() + n);
                if (v.xcdr2 && flags != QEL_CDR_TYPECODE_FLAG_FINAL && n >= 4) {
                    /* A writer with fewer members sends a shorter DHEADER with it. */
                    uint32_t body = (uint32_t)(n - 4);
                    for (int b = 0; b < 4; ++b) cut[v.little ? b : 3 - b] = (unsigned char)(body >> (8 * b));
                }
                bool ok = read(type, &out, v, cut);
                if (flags == QEL_CDR_TYPECODE_FLAG_FINAL) {
                    EXPECT_FALSE(ok) << n;
                }
                if (ok) {
                    /* Every member is either whole or untouched. */
                    if (out.maybe != nullptr) {
                        EXPECT_EQ(*out.maybe, 11) << n;
                    }
                    if (out.name != nullptr) {
                        EXPECT_STREQ(out.name, "abc") << n;
                    }
                    EXPECT_TRUE(out.value == -1.0 || out.value == 1.0) << n;
                    EXPECT_TRUE(out.shorts.length == 0 || (out.shorts.length == 2 && received[1] == 5)) << n;
                    EXPECT_TRUE(out.tail == 'x' || out.tail == 'q') << n;
                }
                release(out);
            }
        }
    }
}

/*
 * An XCDR2 presence flag of 1 promises its member: a writer whose type ends
 * earlier ends before the flag. Data ending after the flag is cut short and
 * fails, instead of reading as a sample whose member is absent, or present
 * with a value nobody sent.
 */
TEST_F(FullDeserialize, DataEndingAfterAPresenceFlagIsCut)
{
    struct WithOptional {
        int32_t a;
        int32_t *b;
    };
    QELCdrTypeCode *type = tcNew(DDS_TK_STRUCT, "Pair"); /* appendable */
    tcAddMember(type, "a", tcPrimitive(DDS_TK_LONG));
    tcAddMember(type, "b", tcPrimitive(DDS_TK_LONG), 0);
    binding.bind(type, sizeof(WithOptional), {offsetof(WithOptional, a), offsetof(WithOptional, b)});
    types.push_back(type);
    struct Row {
        Bytes bytes;
        bool ok;
        bool present; /* b, when the read succeeds */
    };
    const Row rows[] = {
        {{4, 0, 0, 0, 1, 0, 0, 0}, true, false},              /* a writer without b */
        {{5, 0, 0, 0, 1, 0, 0, 0, 0}, true, false},           /* b absent */
        {{5, 0, 0, 0, 1, 0, 0, 0, 1}, false, false},          /* b present, nothing after the flag */
        {{8, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, false, false}, /* b present, its padding only */
        {{12, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 9, 0, 0, 0}, true, true},
    };
    for (const Row &r : rows) {
        XCdrLogCapture capture;
        WithOptional out = {0, nullptr};
        bool ok = read(type, &out, {true, true}, r.bytes);
        EXPECT_EQ(ok, r.ok) << r.bytes.size();
        if (ok) {
            EXPECT_EQ(out.b != nullptr, r.present) << r.bytes.size();
        }
        if (ok && out.b != nullptr) {
            EXPECT_EQ(*out.b, 9) << r.bytes.size();
        }
        if (out.b != nullptr)
            QELOsapiHeap_freeBufferNotAligned(out.b);
    }
}

/*
 * A sample read again and again, as a reader's sample is: an optional
 * member's storage and a text's buffer the sample already holds are written
 * in place, and every new value arrives. A cut of the last sample's data
 * leaves each member whole: its old value or its new one.
 */
TEST_F(FullDeserialize, ASampleReadAgainKeepsItsStorageAndTakesEveryNewValue)
{
    struct Values {
        int32_t maybe;
        const char *name;
        double value;
        int8_t tail;
    };
    const Values series[] = {{1, "first", 1.5, 'a'}, {-9, "sec", 2.5, 'b'}, {123456, "a longer third", -3.0, 'c'}};
    const uint32_t kinds[] = {QEL_CDR_TYPECODE_FLAG_FINAL, 0, QEL_CDR_TYPECODE_FLAG_MUTABLE};
    for (uint32_t flags : kinds) {
        QELCdrTypeCode *type = recordType(binding, flags);
        types.push_back(type);
        for (const Versions &v : kVersions) {
            SCOPED_TRACE(testing::Message() << "flags " << flags << " xcdr2 " << v.xcdr2 << " little " << v.little);
            int16_t received[4] = {};
            Record out = {nullptr, nullptr, 0, {received, 0, 4}, 0};
            Bytes last;
            for (size_t k = 0; k < sizeof(series) / sizeof(series[0]); ++k) {
                const Values &s = series[k];
                int32_t maybe = s.maybe;
                std::string name(s.name);
                int16_t shorts[1] = {(int16_t)k};
                Record in = {&maybe, &name[0], s.value, {shorts, 1, 1}, s.tail};
                last = write(type, &in, v);
                int32_t *heldMaybe = out.maybe;
                char *heldName = out.name;
                ASSERT_TRUE(read(type, &out, v, last)) << k;
                ASSERT_NE(out.maybe, nullptr);
                EXPECT_EQ(*out.maybe, s.maybe);
                EXPECT_STREQ(out.name, s.name);
                EXPECT_EQ(out.value, s.value);
                EXPECT_EQ(out.tail, s.tail);
                EXPECT_EQ(received[0], (int16_t)k);
                if (k > 0) {
                    EXPECT_EQ(out.maybe, heldMaybe) << k;
                }
                if (k == 1) {
                    EXPECT_EQ(out.name, heldName); /* the shorter text fits the held buffer */
                }
            }
            const Values &before = series[1];
            const Values &after = series[2];
            for (size_t n = 0; n < last.size(); ++n) {
                XCdrLogCapture capture; /* failures are expected here */
                int32_t maybe = before.maybe;
                char *name = nullptr;
                QELOsapiHeap_allocateString(&name, 32);
                strcpy(name, before.name);
                int16_t again[4] = {};
                Record held = {&maybe, name, before.value, {again, 0, 4}, before.tail};
                Bytes cut(last.begin(), last.begin() + (long)n);
                if (v.xcdr2 && flags != QEL_CDR_TYPECODE_FLAG_FINAL && n >= 4) {
                    uint32_t body = (uint32_t)(n - 4);
                    for (int b = 0; b < 4; ++b)
                        cut[v.little ? b : 3 - b] = (unsigned char)(body >> (8 * b));
                }
                read(type, &held, v, cut);
                EXPECT_TRUE(maybe == before.maybe || maybe == after.maybe) << n;
                EXPECT_EQ(held.maybe, &maybe) << n;
                ASSERT_NE(held.name, nullptr);
                EXPECT_TRUE(strcmp(held.name, before.name) == 0 || strcmp(held.name, after.name) == 0)
                    << n << " " << held.name;
                EXPECT_TRUE(held.value == before.value || held.value == after.value) << n;
                EXPECT_TRUE(held.tail == before.tail || held.tail == after.tail) << n;
                QELOsapiHeap_freeString(held.name);
            }
            release(out);
        }
    }
}

TEST_F(FullDeserialize, MutableMembersInAnyOrderAndUnknownOnes)
{
    QELCdrTypeCode *type = mutablePair(10, 20);
    const Versions v2 = {true, true};
    /* b first, then an unknown member 99, then a. */
    Bytes bytes = {24, 0, 0, 0, 20, 0, 0, 0x10, 7, 0, 0, 0, 99, 0, 0, 0x20, 1, 1, 1, 1, 10, 0, 0, 0x20, 5, 0, 0, 0};
    LongAndShort out = {};
    ASSERT_TRUE(read(type, &out, v2, bytes));
    EXPECT_EQ(out.a, 5);
    EXPECT_EQ(out.b, 7);
    /* An unknown member marked must-understand is refused. */
    bytes[15] = 0xA0;
    XCdrLogCapture capture;
    EXPECT_FALSE(read(type, &out, v2, bytes));
    EXPECT_TRUE(capture.contains("Received unknown parameter ID 99 marked as MUST_UNDERSTAND")) << capture.output();
}

/*
 * Under XCDR1 a member id above 0x3F00 travels in an extended header, whose
 * 32-bit id may be any member id, the list end's 0x3F02 too: only a short
 * header with that id ends the list. Taken for the list end, the member and
 * every member after it were dropped and the sample still read.
 */
TEST_F(FullDeserialize, ExtendedHeaderWithTheListEndsIdIsAMember)
{
    QELCdrTypeCode *type = mutablePair(0x3F02, 7);
    for (bool little : {true, false}) {
        const Versions v = {false, little};
        const LongAndShort in = {5, -3};
        Bytes bytes = write(type, &in, v);
        LongAndShort out = {};
        ASSERT_TRUE(read(type, &out, v, bytes)) << little;
        EXPECT_EQ(out.a, 5) << little;
        EXPECT_EQ(out.b, -3) << little;
        EXPECT_EQ(skipped(type, bytes, v), bytes.size()) << little;
    }
}

/*
 * Under XCDR1 a short header with the id 0x3F03 is an entry readers pass
 * over, whatever its must-understand bit: no member can have that id in a
 * short header (ids above 0x3F00 take the extended form). Taken for an
 * unknown member, it failed a must-understand read and, before a mutable
 * union's discriminator, was taken for the branch of an unknown label.
 */
TEST_F(FullDeserialize, EntriesToIgnoreArePassedOver)
{
    QELCdrTypeCode *pair = mutablePair(10, 20);
    QELCdrTypeCode *choice = numberOrText();
    types.push_back(choice);
    struct Row {
        bool mustUnderstand;
        bool atEnd; /* just before the list end, else before the first member */
    };
    const Row rows[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (bool little : {true, false}) {
        const Versions v = {false, little};
        for (const Row &r : rows) {
            SCOPED_TRACE(std::string(little ? "little" : "big") + (r.mustUnderstand ? " must-understand" : "") +
                         (r.atEnd ? " at the end" : " first"));
            const uint8_t word = r.mustUnderstand ? 0x7F : 0x3F;
            const Bytes ignored = little ? Bytes{0x03, word, 4, 0, 0xEE, 0xEE, 0xEE, 0xEE}
                                         : Bytes{word, 0x03, 0, 4, 0xEE, 0xEE, 0xEE, 0xEE};
            auto withEntry = [&](Bytes bytes) {
                bytes.insert(r.atEnd ? bytes.end() - 4 : bytes.begin(), ignored.begin(), ignored.end());
                return bytes;
            };
            const LongAndShort numbers = {5, -3};
            const Bytes pairBytes = withEntry(write(pair, &numbers, v));
            LongAndShort readNumbers = {};
            EXPECT_TRUE(read(pair, &readNumbers, v, pairBytes));
            EXPECT_EQ(readNumbers.a, 5);
            EXPECT_EQ(readNumbers.b, -3);
            EXPECT_EQ(skipped(pair, pairBytes, v), pairBytes.size());

            NumberOrText number = {};
            number.d = 1;
            number.a = 42;
            const Bytes choiceBytes = withEntry(write(choice, &number, v));
            NumberOrText readNumber = {};
            EXPECT_TRUE(read(choice, &readNumber, v, choiceBytes));
            EXPECT_EQ(readNumber.d, 1);
            EXPECT_EQ(readNumber.a, 42);
            EXPECT_EQ(skipped(choice, choiceBytes, v), choiceBytes.size());
        }
    }
}

TEST_F(FullDeserialize, DeeplyNestedDataFailsInsteadOfExhaustingTheStack)
{
    struct Node {
        QELXCdrSampleSequence children;
    };
    QELCdrTypeCode *node = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Node");
    QELCdrTypeCode *children = tcBounded(DDS_TK_SEQUENCE, 1, node);
    tcAddMember(node, "children", children);
    binding.bind(node, sizeof(Node), {0});
    /* Every level holds one child: 4 bytes a level, far deeper than any real type. */
    Bytes bytes;
    for (int i = 0; i < 100000; ++i) {
        bytes.insert(bytes.end(), {1, 0, 0, 0});
    }
    std::vector<Node> nodes(200000);
    for (size_t i = 0; i + 1 < nodes.size(); ++i) nodes[i].children = {&nodes[i + 1], 0, 1};
    XCdrLogCapture capture;
    EXPECT_FALSE(read(node, &nodes[0], {true, true}, bytes));
    children->contentType = nullptr; /* the cycle */
    QELCdrTypeCode_delete(node);
}

TEST_F(FullDeserialize, UnknownUnionLabelOfANewerWriter)
{
    struct Choice {
        int32_t d;
        int32_t a;
    };
    QELCdrTypeCode *type = tcNew(DDS_TK_UNION, "Choice"); /* appendable */
    type->contentType = tcPrimitive(DDS_TK_LONG);
    tcSetLabels(tcAddMember(type, "a", tcPrimitive(DDS_TK_LONG)), {1});
    tcSetLabels(tcAddMember(type, "d", tcPrimitive(DDS_TK_LONG)), {QEL_CDR_TYPECODE_DEFAULT_LABEL});
    type->defaultIndex = 1;
    binding.bind(type, sizeof(Choice), {offsetof(Choice, d), offsetof(Choice, a), offsetof(Choice, a)});
    types.push_back(type);
    /* Without a default member no label matches 5; give the union none for this check. */
    type->defaultIndex = -1;
    type->memberCount = 1;
    const Bytes bytes = {8, 0, 0, 0, 5, 0, 0, 0, 9, 9, 9, 9};
    Choice out = {};
    {
        XCdrLogCapture capture;
        EXPECT_FALSE(read(type, &out, {true, true}, bytes));
        EXPECT_TRUE(capture.contains("Unknown union discriminator value 5")) << capture.output();
    }
    type->memberCount = 2;
}

/* A sample read again and again keeps an unbounded string's buffer while the new text fits in it. */
TEST_F(FullDeserialize, UnboundedStringsReuseTheSamplesBuffer)
{
    struct Texts {
        char *text;
        char16_t *wide;
    };
    QELCdrTypeCode *type = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Texts");
    types.push_back(type);
    tcAddMember(type, "text", tcBounded(DDS_TK_STRING, QEL_CDR_TYPECODE_UNBOUNDED));
    tcAddMember(type, "wide", tcBounded(DDS_TK_WSTRING, QEL_CDR_TYPECODE_UNBOUNDED));
    binding.bind(type, sizeof(Texts), {offsetof(Texts, text), offsetof(Texts, wide)});
    struct Step {
        const char *text;
        bool keepsBuffer; /* the text before it was at least as long */
    };
    const Step steps[] = {{"hello", false}, {"hell", true}, {"help", true},
                          {"", true},       {"x", false},   {"a much longer text than all before", false},
                          {"hi", true}};
    for (const Versions &v : kVersions) {
        Texts out = {nullptr, nullptr};
        for (const Step &step : steps) {
            std::string text(step.text);
            std::u16string wide(text.begin(), text.end());
            Texts in = {&text[0], &wide[0]};
            Bytes bytes = write(type, &in, v);
            char *before = out.text;
            char16_t *wideBefore = out.wide;
            ASSERT_TRUE(read(type, &out, v, bytes)) << step.text;
            EXPECT_STREQ(out.text, step.text);
            EXPECT_EQ(std::u16string(out.wide), wide) << step.text;
            if (step.keepsBuffer) {
                EXPECT_EQ(out.text, before) << step.text;
                EXPECT_EQ(out.wide, wideBefore) << step.text;
            }
        }
        QELOsapiHeap_freeString(out.text);
        QELOsapiHeap_freeArray(out.wide);
    }
}

/*
 * The elements of a sequence of strings read again and again: each keeps its
 * own buffer while its new text fits, takes a new one when it does not, and a
 * text above the elements' bound fails even where a buffer is already held.
 */
TEST_F(FullDeserialize, SequenceOfStringsReusesEachElementsBufferWithinTheBound)
{
    struct Names {
        QELXCdrSampleSequence names;
    };
    QELCdrTypeCode *unbounded = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Names");
    QELCdrTypeCode *bounded = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "BoundedNames");
    types.push_back(unbounded);
    types.push_back(bounded);
    tcAddMember(unbounded, "names",
                tcBounded(DDS_TK_SEQUENCE, 3, tcBounded(DDS_TK_STRING, QEL_CDR_TYPECODE_UNBOUNDED)));
    tcAddMember(bounded, "names", tcBounded(DDS_TK_SEQUENCE, 3, tcBounded(DDS_TK_STRING, 4)));
    binding.bind(unbounded, sizeof(Names), {offsetof(Names, names)});
    binding.bind(bounded, sizeof(Names), {offsetof(Names, names)});
    struct Step {
        std::vector<std::string> texts;
        std::vector<bool> keepsBuffer; /* per element: the text before it was at least as long */
        bool boundedOk;
    };
    const Step steps[] = {
        {{"abcd", "e", ""}, {false, false, false}, true},
        {{"ab", "efghij", ""}, {true, false, true}, false},
        {{"abc", "efg", "x"}, {false, true, false}, true},
        {{"", "efghij"}, {true, false}, false},
    };
    for (QELCdrTypeCode *type : {unbounded, bounded}) {
        for (const Versions &v : kVersions) {
            char *held[3] = {nullptr, nullptr, nullptr};
            Names out = {{held, 0, 3}};
            for (const Step &step : steps) {
                std::vector<std::string> texts(step.texts);
                std::vector<char *> pointers;
                for (std::string &text : texts)
                    pointers.push_back(&text[0]);
                Names in = {{pointers.data(), (uint32_t)pointers.size(), (uint32_t)pointers.size()}};
                Bytes bytes = write(unbounded, &in, v);
                char *before[3] = {held[0], held[1], held[2]};
                if (type == bounded && !step.boundedOk) {
                    XCdrLogCapture capture;
                    EXPECT_FALSE(read(type, &out, v, bytes)) << step.texts[1];
                    continue;
                }
                ASSERT_TRUE(read(type, &out, v, bytes)) << step.texts[1];
                ASSERT_EQ(out.names.length, texts.size());
                for (size_t i = 0; i < texts.size(); ++i) {
                    EXPECT_STREQ(held[i], texts[i].c_str()) << i;
                    bool kept = type == unbounded ? step.keepsBuffer[i] : before[i] != nullptr;
                    if (kept) {
                        EXPECT_EQ(held[i], before[i]) << texts[i];
                    }
                }
            }
            for (char *text : held)
                if (text != nullptr)
                    QELOsapiHeap_freeString(text);
        }
    }
}

/*
 * A mutable union's branches share their storage and its data names each
 * member by id, so a writer can send a branch other than the one its
 * discriminator selects, or several. Only the selected branch is read: a
 * second branch once read its string over the first one's number, taking 42
 * for a string's address; so did a second discriminator that chose the other
 * branch after the first one's was read.
 */
TEST_F(FullDeserialize, MutableUnionReadsOnlyTheBranchItsDiscriminatorSelects)
{
    using Choice = NumberOrText;
    QELCdrTypeCode *type = numberOrText();
    types.push_back(type);
    const Versions v2 = {true, true};
    Choice number = {};
    number.d = 1;
    number.a = 42;
    Choice text = {};
    text.d = 2;
    text.t = const_cast<char *>("hello");
    /* Each body after its DHEADER: the discriminator's member (8 bytes), then the branch. */
    const Bytes numberBytes = write(type, &number, v2);
    const Bytes textBytes = write(type, &text, v2);
    ASSERT_GT(textBytes.size(), 12u);
    const Bytes numberBody(numberBytes.begin() + 4, numberBytes.end());
    const Bytes textBranch(textBytes.begin() + 12, textBytes.end());
    auto withDheader = [](const Bytes &body) {
        Bytes bytes = {(unsigned char)body.size(), 0, 0, 0};
        bytes.insert(bytes.end(), body.begin(), body.end());
        return bytes;
    };

    /* A sound sample of each branch reads back. */
    Choice out = {};
    ASSERT_TRUE(read(type, &out, v2, textBytes));
    EXPECT_EQ(out.d, 2);
    ASSERT_NE(out.t, nullptr);
    EXPECT_STREQ(out.t, "hello");
    QELOsapiHeap_freeString(out.t);

    struct Case {
        const char *name;
        Bytes bytes;
    };
    Bytes secondAfter = numberBody;
    secondAfter.insert(secondAfter.end(), textBranch.begin(), textBranch.end());
    Bytes branchBefore = textBranch;
    branchBefore.resize((branchBefore.size() + 3) & ~(size_t)3, 0); /* the next member header is aligned */
    branchBefore.insert(branchBefore.end(), numberBody.begin(), numberBody.end());
    const Bytes textBody(textBytes.begin() + 4, textBytes.end());
    Bytes secondDiscriminator = numberBody;
    secondDiscriminator.insert(secondDiscriminator.end(), textBody.begin(), textBody.end());
    const Case cases[] = {{"another branch after the selected one", withDheader(secondAfter)},
                          {"another branch before the discriminator", withDheader(branchBefore)},
                          {"a second discriminator choosing the other branch", withDheader(secondDiscriminator)}};
    for (const Case &c : cases) {
        Choice hostile = {};
        EXPECT_TRUE(read(type, &hostile, v2, c.bytes)) << c.name;
        EXPECT_EQ(hostile.d, 1) << c.name;
        EXPECT_EQ(hostile.a, 42) << c.name;
    }
}

/*
 * A mutable union whose number answers to two labels and whose text is the
 * default branch: any of the number's labels reads the number, any other
 * value the text, in every encoding. In XCDR1 the selected branch is
 * followed by the sentinel, whichever branch it is, and the size computed
 * beforehand is the size written, also when the branch after the selected
 * one would take the long member header.
 */
TEST_F(FullDeserialize, MutableUnionSelectsBySecondLabelsAndTheDefaultBranch)
{
    for (int32_t textId : {2, 0x5000}) {
        SCOPED_TRACE(textId);
        QELCdrTypeCode *type = tcNew(DDS_TK_UNION | QEL_CDR_TYPECODE_FLAG_MUTABLE, "Choice");
        types.push_back(type);
        type->contentType = tcPrimitive(DDS_TK_LONG);
        tcSetLabels(tcAddMember(type, "a", tcPrimitive(DDS_TK_LONG), 0, 1), {1, 3});
        tcSetLabels(tcAddMember(type, "t", tcBounded(DDS_TK_STRING, QEL_CDR_TYPECODE_UNBOUNDED), 0, textId),
                    {QEL_CDR_TYPECODE_DEFAULT_LABEL});
        type->defaultIndex = 1;
        binding.bind(type, sizeof(NumberOrText),
                     {offsetof(NumberOrText, d), offsetof(NumberOrText, a), offsetof(NumberOrText, t)});
        for (const Versions &v : kVersions) {
            SCOPED_TRACE(std::string(v.xcdr2 ? "xcdr2" : "xcdr1") + (v.little ? " little" : " big"));
            NumberOrText number;
            memset(&number, 0, sizeof(number));
            number.d = 3;
            number.a = 42;
            const Bytes numberBytes = write(type, &number, v);
            if (!v.xcdr2 && v.little) {
                /* The discriminator's parameter, the number's, then the sentinel. */
                const Bytes expected = {0x00, 0x00, 0x04, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00,
                                        0x04, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x02, 0x7F, 0x00, 0x00};
                EXPECT_EQ(numberBytes, expected);
            }
            EXPECT_EQ(exactSize(type, &number, v), numberBytes.size());
            EXPECT_EQ(skipped(type, numberBytes, v), numberBytes.size());
            NumberOrText out;
            memset(&out, 0, sizeof(out));
            ASSERT_TRUE(read(type, &out, v, numberBytes));
            EXPECT_EQ(out.d, 3);
            EXPECT_EQ(out.a, 42);

            NumberOrText text;
            memset(&text, 0, sizeof(text));
            text.d = 7;
            text.t = const_cast<char *>("default");
            const Bytes textBytes = write(type, &text, v);
            EXPECT_EQ(exactSize(type, &text, v), textBytes.size());
            EXPECT_EQ(skipped(type, textBytes, v), textBytes.size());
            memset(&out, 0, sizeof(out));
            ASSERT_TRUE(read(type, &out, v, textBytes));
            EXPECT_EQ(out.d, 7);
            ASSERT_NE(out.t, nullptr);
            EXPECT_STREQ(out.t, "default");
            QELOsapiHeap_freeString(out.t);
        }
    }
}

/*
 * A mutable structure whose data names its union member twice, first with the
 * number branch, then with the text branch: the repeat is passed over, as a
 * second reading would take the first one's number for the text's address.
 */
TEST_F(FullDeserialize, AMutableMemberNamedTwiceIsReadOnce)
{
    struct Holder {
        NumberOrText u;
        int32_t after;
    };
    QELCdrTypeCode *choice = numberOrText();
    QELCdrTypeCode *type = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_MUTABLE, "Holder");
    types.push_back(type);
    tcAddMember(type, "u", choice, QEL_CDR_TYPECODE_MEMBER_REQUIRED, 1);
    tcAddMember(type, "after", tcPrimitive(DDS_TK_LONG), QEL_CDR_TYPECODE_MEMBER_REQUIRED, 2);
    binding.bind(type, sizeof(Holder), {offsetof(Holder, u), offsetof(Holder, after)});
    const Versions v2 = {true, true};
    Holder number = {};
    number.u.d = 1;
    number.u.a = 42;
    number.after = 5;
    Holder text = {};
    text.u.d = 2;
    text.u.t = const_cast<char *>("hello");
    text.after = 6;
    const Bytes numberBytes = write(type, &number, v2);
    const Bytes textBytes = write(type, &text, v2);
    /* Both bodies after their DHEADERs, one after the other: every member header is 4-aligned in each. */
    Bytes body(numberBytes.begin() + 4, numberBytes.end());
    body.resize((body.size() + 3) & ~(size_t)3, 0);
    body.insert(body.end(), textBytes.begin() + 4, textBytes.end());
    Bytes twice = {(unsigned char)body.size(), (unsigned char)(body.size() >> 8), 0, 0};
    twice.insert(twice.end(), body.begin(), body.end());
    Holder out = {};
    EXPECT_TRUE(read(type, &out, v2, twice));
    EXPECT_EQ(out.u.d, 1);
    EXPECT_EQ(out.u.a, 42);
    EXPECT_EQ(out.after, 5);
}

namespace {

struct Point {
    int16_t x;
    double y;
};

struct Points {
    QELXCdrSampleSequence points;
    int32_t after;
};

} // namespace

/*
 * A sequence of plain structures read in every encoding and byte order: each
 * element whole with the member after it, and any cut fails without leaving
 * a partly read element behind the last whole one.
 */
TEST_F(FullDeserialize, SequenceOfPlainStructuresWholeOrFailing)
{
    QELCdrTypeCode *point = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Point");
    tcAddMember(point, "x", tcPrimitive(DDS_TK_SHORT));
    tcAddMember(point, "y", tcPrimitive(DDS_TK_DOUBLE));
    binding.bind(point, sizeof(Point), {offsetof(Point, x), offsetof(Point, y)});
    QELCdrTypeCode *type = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Points");
    types.push_back(type);
    tcAddMember(type, "points", tcBounded(DDS_TK_SEQUENCE, 4, point));
    tcAddMember(type, "after", tcPrimitive(DDS_TK_LONG));
    binding.bind(type, sizeof(Points), {offsetof(Points, points), offsetof(Points, after)});
    Point sent[3] = {{1, 0.5}, {-2, 1.5}, {3, -2.25}};
    Points in = {{sent, 3, 3}, 77};
    for (const Versions &v : kVersions) {
        Bytes bytes = write(type, &in, v);
        Point received[4] = {};
        Points out = {{received, 0, 4}, 0};
        ASSERT_TRUE(read(type, &out, v, bytes)) << v.xcdr2 << v.little;
        ASSERT_EQ(out.points.length, 3u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(received[i].x, sent[i].x) << i;
            EXPECT_EQ(received[i].y, sent[i].y) << i;
        }
        EXPECT_EQ(out.after, 77);
        for (size_t n = 0; n < bytes.size(); ++n) {
            XCdrLogCapture capture; /* failures are expected here */
            Point cutReceived[4] = {{9, 9.0}, {9, 9.0}, {9, 9.0}, {9, 9.0}};
            Points cutOut = {{cutReceived, 0, 4}, 0};
            EXPECT_FALSE(read(type, &cutOut, v, Bytes(bytes.begin(), bytes.begin() + n))) << n;
            /* Elements are read in order: a whole one is never behind an untouched one. */
            for (int i = 1; i < 3; ++i) {
                if (cutReceived[i].y != 9.0) {
                    EXPECT_EQ(cutReceived[i - 1].y, sent[i - 1].y) << n << " " << i;
                }
            }
        }
    }
    type->members[0].type->contentType = nullptr;
    QELCdrTypeCode_delete(point);
}

/*
 * Plain members are read by the short way, checked ones are not: an
 * enumerator the type does not know and a value outside its range are
 * refused in every extensibility and encoding, while the plain members
 * beside them (an optional one among them) are read.
 */
TEST_F(FullDeserialize, CheckedMembersStayCheckedBesidePlainOnes)
{
    struct Checked {
        int32_t before;
        int32_t color;
        int16_t level;
        int32_t *maybe;
    };
    const uint32_t kinds[] = {QEL_CDR_TYPECODE_FLAG_FINAL, 0, QEL_CDR_TYPECODE_FLAG_MUTABLE};
    struct Row {
        int32_t color;
        int16_t level;
        const char *message; /* null: read */
        bool finalToo;       /* a final type's reader checks it too */
    };
    const Row rows[] = {
        {5, 10, nullptr, true},
        {4, 10, "Received invalid enumerator value 4", true},
        {3, 11, "outside valid range [0, 10]", true},
    };
    for (uint32_t kind : kinds) {
        QELCdrTypeCode *color = tcNew(DDS_TK_ENUM | QEL_CDR_TYPECODE_FLAG_FINAL, "Color");
        tcAddMember(color, "RED", nullptr)->ordinal = 3;
        tcAddMember(color, "BLUE", nullptr)->ordinal = 5;
        QELCdrTypeCode *type = tcNew(DDS_TK_STRUCT | kind, "Checked");
        tcAddMember(type, "before", tcPrimitive(DDS_TK_LONG));
        tcAddMember(type, "color", color);
        tcAddMember(type, "level", tcPrimitive(DDS_TK_SHORT));
        tcAddMember(type, "maybe", tcPrimitive(DDS_TK_LONG), 0);
        QELCdrTypeCodeAnnotations &range = type->members[2].annotations;
        range.minimumValue.kind = DDS_TK_SHORT;
        range.minimumValue.value.shortValue = 0;
        range.maximumValue.kind = DDS_TK_SHORT;
        range.maximumValue.value.shortValue = 10;
        binding.bind(
            type, sizeof(Checked),
            {offsetof(Checked, before), offsetof(Checked, color), offsetof(Checked, level), offsetof(Checked, maybe)});
        types.push_back(type);
        for (const Versions &v : kVersions) {
            for (const Row &r : rows) {
                SCOPED_TRACE(testing::Message() << "kind " << kind << " xcdr2 " << v.xcdr2 << " little " << v.little
                                                << " color " << r.color << " level " << r.level);
                /*
                 * Two valid samples that differ in the checked values only (by
                 * their low-order bytes) show where those bytes are.
                 */
                int32_t written = 41;
                Checked one = {-6, 5, 10, &written};
                Checked other = {-6, 3, 0, &written};
                Bytes invalid = write(type, &one, v);
                Bytes second = write(type, &other, v);
                ASSERT_EQ(invalid.size(), second.size());
                for (size_t i = 0; i < invalid.size(); ++i) {
                    if (invalid[i] == 5 && second[i] == 3)
                        invalid[i] = (unsigned char)r.color;
                    if (invalid[i] == 10 && second[i] == 0)
                        invalid[i] = (unsigned char)r.level;
                }
                int32_t held = 0;
                Checked out = {0, 0, 0, &held};
                XCdrLogCapture capture;
                bool ok = read(type, &out, v, invalid);
                bool refused = r.message != nullptr && (kind != QEL_CDR_TYPECODE_FLAG_FINAL || r.finalToo);
                EXPECT_EQ(ok, !refused) << capture.output();
                if (refused) {
                    EXPECT_TRUE(capture.contains(r.message)) << capture.output();
                    continue;
                }
                EXPECT_EQ(out.before, -6);
                EXPECT_EQ(out.color, r.color);
                EXPECT_EQ(out.level, 10);
                EXPECT_EQ(held, 41);
            }
        }
    }
}

namespace {

struct ShortAndLong {
    int16_t a;
    int32_t b;
};

struct HeldByPointer {
    ShortAndLong *held;
    int32_t after;
};

} // namespace

/*
 * A member whose declared type is a pointer alias lives outside the sample:
 * its bytes are those of the value it points to, written and read through
 * the pointer, in every encoding.
 */
TEST_F(FullDeserialize, MemberHeldByPointerIsReadAndWrittenThroughIt)
{
    QELCdrTypeCode *pair = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Pair");
    tcAddMember(pair, "a", tcPrimitive(DDS_TK_SHORT));
    tcAddMember(pair, "b", tcPrimitive(DDS_TK_LONG));
    binding.bind(pair, sizeof(ShortAndLong), {offsetof(ShortAndLong, a), offsetof(ShortAndLong, b)});
    QELCdrTypeCode *pointer = tcNew(DDS_TK_ALIAS, "PairPointer");
    pointer->contentType = pair;
    pointer->isPointer = 1;
    QELCdrTypeCode *type = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Holder");
    types.push_back(type);
    tcAddMember(type, "held", pointer);
    tcAddMember(type, "after", tcPrimitive(DDS_TK_LONG));
    binding.bind(type, sizeof(HeldByPointer), {offsetof(HeldByPointer, held), offsetof(HeldByPointer, after)});
    ShortAndLong sent = {-3, 0x01020304};
    HeldByPointer in = {&sent, 77};
    for (const Versions &v : kVersions) {
        Bytes bytes = write(type, &in, v);
        Bytes expected = v.little ? Bytes{0xFD, 0xFF, 0, 0, 4, 3, 2, 1, 77, 0, 0, 0}
                                  : Bytes{0xFF, 0xFD, 0, 0, 1, 2, 3, 4, 0, 0, 0, 77};
        EXPECT_EQ(bytes, expected) << v.xcdr2 << v.little;
        ShortAndLong received = {};
        HeldByPointer out = {&received, 0};
        ASSERT_TRUE(read(type, &out, v, bytes)) << v.xcdr2 << v.little;
        EXPECT_EQ(out.held, &received);
        EXPECT_EQ(received.a, -3);
        EXPECT_EQ(received.b, 0x01020304);
        EXPECT_EQ(out.after, 77);
    }
    pointer->contentType = nullptr;
    QELCdrTypeCode_delete(pair);
}

/*
 * A sequence of wide texts, and an array of them, in every encoding: what is
 * written reads back element by element, the computed size and the bytes the
 * skip program passes over are the bytes written, and an element above its
 * bound is refused.
 */
TEST_F(FullDeserialize, SequenceOfWideStringsRoundTrips)
{
    struct Wides {
        QELXCdrSampleSequence texts;
        char16_t *pair[2];
        int16_t tail;
    };
    QELCdrTypeCode *type = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Wides");
    types.push_back(type);
    tcAddMember(type, "texts", tcBounded(DDS_TK_SEQUENCE, 4, tcBounded(DDS_TK_WSTRING, 5)));
    tcAddMember(type, "pair", tcArray({2}, tcBounded(DDS_TK_WSTRING, 5)));
    tcAddMember(type, "tail", tcPrimitive(DDS_TK_SHORT));
    binding.bind(type, sizeof(Wides), {offsetof(Wides, texts), offsetof(Wides, pair), offsetof(Wides, tail)});
    for (const Versions &v : kVersions) {
        std::u16string texts[3] = {u"abcde", u"", u"\u00e9t\u00e9"};
        char16_t *items[3] = {&texts[0][0], &texts[1][0], &texts[2][0]};
        std::u16string first = u"x", second = u"yz";
        Wides in = {{items, 3, 3}, {&first[0], &second[0]}, -3};
        Bytes bytes = write(type, &in, v);
        EXPECT_EQ(exactSize(type, &in, v), bytes.size()) << v.xcdr2 << v.little;
        EXPECT_EQ(skipped(type, bytes, v), bytes.size()) << v.xcdr2 << v.little;
        char16_t *held[4] = {nullptr, nullptr, nullptr, nullptr};
        Wides out = {{held, 0, 4}, {nullptr, nullptr}, 0};
        ASSERT_TRUE(read(type, &out, v, bytes)) << v.xcdr2 << v.little;
        ASSERT_EQ(out.texts.length, 3u);
        for (int i = 0; i < 3; ++i) {
            ASSERT_NE(held[i], nullptr) << i;
            EXPECT_EQ(std::u16string(held[i]), texts[i]) << i << " " << v.xcdr2 << v.little;
        }
        ASSERT_NE(out.pair[0], nullptr);
        ASSERT_NE(out.pair[1], nullptr);
        EXPECT_EQ(std::u16string(out.pair[0]), first);
        EXPECT_EQ(std::u16string(out.pair[1]), second);
        EXPECT_EQ(out.tail, -3);

        /* Six characters in an element bounded to five. */
        std::u16string tooLong = u"abcdef";
        char16_t *longItems[1] = {&tooLong[0]};
        Wides wide = {{longItems, 1, 1}, {&first[0], &second[0]}, 1};
        QELCdrTypeCode *unbounded = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Wides");
        types.push_back(unbounded);
        tcAddMember(unbounded, "texts", tcBounded(DDS_TK_SEQUENCE, 4, tcBounded(DDS_TK_WSTRING, 6)));
        tcAddMember(unbounded, "pair", tcArray({2}, tcBounded(DDS_TK_WSTRING, 5)));
        tcAddMember(unbounded, "tail", tcPrimitive(DDS_TK_SHORT));
        binding.bind(unbounded, sizeof(Wides), {offsetof(Wides, texts), offsetof(Wides, pair), offsetof(Wides, tail)});
        Bytes longer = write(unbounded, &wide, v);
        {
            XCdrLogCapture capture;
            EXPECT_FALSE(read(type, &out, v, longer)) << v.xcdr2 << v.little;
            EXPECT_EQ(skipped(type, longer, v), longer.size() + 1) << v.xcdr2 << v.little;
        }
        for (char16_t *text : held)
            if (text != nullptr)
                QELOsapiHeap_freeArray(text);
        for (char16_t *text : out.pair)
            if (text != nullptr)
                QELOsapiHeap_freeArray(text);
    }
}

/*
 * Primitives held by pointer: written from and read into the values the
 * pointers reach, a range on them checked through the pointer, and a null
 * pointer refused rather than followed.
 */
TEST_F(FullDeserialize, PrimitivesHeldByPointerAreReadAndWrittenThroughThem)
{
    struct Held {
        int32_t *number;
        double *real;
        int16_t after;
    };
    QELCdrTypeCode *type = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "HeldPrimitives");
    types.push_back(type);
    tcAddMember(type, "number", tcPrimitive(DDS_TK_LONG));
    tcAddMember(type, "real", tcPrimitive(DDS_TK_DOUBLE));
    tcAddMember(type, "after", tcPrimitive(DDS_TK_SHORT));
    type->members[0].isPointer = 1;
    type->members[1].isPointer = 1;
    QELCdrTypeCodeAnnotations &range = type->members[1].annotations;
    range.minimumValue.kind = range.maximumValue.kind = DDS_TK_DOUBLE;
    range.minimumValue.value.doubleValue = -1.0;
    range.maximumValue.value.doubleValue = 1.0;
    binding.bind(type, sizeof(Held), {offsetof(Held, number), offsetof(Held, real), offsetof(Held, after)});
    for (const Versions &v : kVersions) {
        int32_t number = 0x01020304;
        double real = 0.5;
        Held in = {&number, &real, -2};
        Bytes bytes = write(type, &in, v);
        /* long, then the double at 8 (first encoding) or 4 (second), then the short. */
        ASSERT_EQ(bytes.size(), v.xcdr2 ? 14u : 18u) << v.xcdr2 << v.little;
        EXPECT_EQ(bytes[0], v.little ? 4 : 1);
        EXPECT_EQ(exactSize(type, &in, v), bytes.size());
        EXPECT_EQ(skipped(type, bytes, v), bytes.size());
        int32_t numberOut = 0;
        double realOut = 0;
        Held out = {&numberOut, &realOut, 0};
        ASSERT_TRUE(read(type, &out, v, bytes)) << v.xcdr2 << v.little;
        EXPECT_EQ(out.number, &numberOut);
        EXPECT_EQ(numberOut, 0x01020304);
        EXPECT_EQ(realOut, 0.5);
        EXPECT_EQ(out.after, -2);

        XCdrLogCapture capture;
        real = 1.5;
        QELXCdrProgram *p = program(type, QEL_XCDR_PROGRAM_SERIALIZE, v);
        Bytes buffer(64, 0);
        QELCdrStream stream;
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, (char *)buffer.data(), (int32_t)buffer.size());
        QELCdrStream_setEndianness(&stream, v.little ? 1 : 0);
        QELXCdrExecutionContext context = {};
        EXPECT_FALSE(QELXCdrInterpreter_fullSerializeSample(&stream, &in, type, p, &context));
        EXPECT_TRUE(capture.contains("outside valid range")) << capture.output();
        real = 0.5;
        Held unset = {nullptr, &real, 1};
        QELCdrStream_setBuffer(&stream, (char *)buffer.data(), (int32_t)buffer.size());
        QELXCdrExecutionContext second = {};
        EXPECT_FALSE(QELXCdrInterpreter_fullSerializeSample(&stream, &unset, type, p, &second));
        Held nowhere = {nullptr, &realOut, 0};
        EXPECT_FALSE(read(type, &nowhere, v, bytes));
        /* Out of range on the wire: refused after the copy. */
        real = 2.0;
        range.maximumValue.value.doubleValue = 3.0;
        Bytes wide = write(type, &in, v);
        range.maximumValue.value.doubleValue = 1.0;
        EXPECT_FALSE(read(type, &out, v, wide)) << v.xcdr2 << v.little;
    }
}

/*
 * A mutable union whose discriminator selects no branch is the discriminator
 * alone, and still a complete member list: written, sized, skipped and read
 * back in every encoding.
 */
TEST_F(FullDeserialize, MutableUnionWithoutASelectedBranchIsComplete)
{
    QELCdrTypeCode *type = numberOrText();
    types.push_back(type);
    for (const Versions &v : kVersions) {
        NumberOrText in = {};
        in.d = 3;
        Bytes bytes = write(type, &in, v);
        EXPECT_EQ(exactSize(type, &in, v), bytes.size()) << v.xcdr2 << v.little;
        EXPECT_EQ(skipped(type, bytes, v), bytes.size()) << v.xcdr2 << v.little;
        if (!v.xcdr2) {
            /* The discriminator's member, then the end of the list. */
            ASSERT_EQ(bytes.size(), 12u);
            const unsigned char *end = &bytes[bytes.size() - 4];
            uint16_t id = v.little ? (uint16_t)(end[0] | end[1] << 8) : (uint16_t)(end[0] << 8 | end[1]);
            EXPECT_EQ(id & 0x3FFF, 0x3F02) << id;
            EXPECT_EQ(end[2] | end[3], 0);
        }
        NumberOrText out = {};
        out.d = 1;
        ASSERT_TRUE(read(type, &out, v, bytes)) << v.xcdr2 << v.little;
        EXPECT_EQ(out.d, 3);
    }
}

/* The same union inside a structure: what follows it is read as what it is, not as more of its members. */
TEST_F(FullDeserialize, MemberAfterAMutableUnionWithoutABranchIsRead)
{
    struct Holder {
        NumberOrText u;
        int32_t z;
    };
    QELCdrTypeCode *choice = numberOrText();
    QELCdrTypeCode *type = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "UnionHolder");
    types.push_back(type);
    tcAddMember(type, "u", choice);
    tcAddMember(type, "z", tcPrimitive(DDS_TK_LONG));
    binding.bind(type, sizeof(Holder), {offsetof(Holder, u), offsetof(Holder, z)});
    for (const Versions &v : kVersions) {
        Holder in = {};
        in.u.d = 3;
        in.z = 77;
        Bytes bytes = write(type, &in, v);
        Holder out = {};
        XCdrLogCapture capture;
        EXPECT_TRUE(read(type, &out, v, bytes)) << v.xcdr2 << v.little << capture.output();
        EXPECT_EQ(out.z, 77) << v.xcdr2 << v.little;
        EXPECT_EQ(skipped(type, bytes, v), bytes.size()) << v.xcdr2 << v.little;
    }
}

/*
 * A newer writer's mutable union: a label the reader does not know, with its
 * branch under a member id the reader does not know either. The reader
 * substitutes its default discriminator when told to, else refuses the
 * sample, in both encodings.
 */
TEST_F(FullDeserialize, MutableUnionBranchOfAnUnknownLabel)
{
    QELCdrTypeCode *reader = numberOrText();
    types.push_back(reader);
    QELCdrTypeCode *writer = tcNew(DDS_TK_UNION | QEL_CDR_TYPECODE_FLAG_MUTABLE, "Choice");
    types.push_back(writer);
    writer->contentType = tcPrimitive(DDS_TK_LONG);
    tcSetLabels(tcAddMember(writer, "a", tcPrimitive(DDS_TK_LONG), 0, 1), {1});
    tcSetLabels(tcAddMember(writer, "t", tcBounded(DDS_TK_STRING, QEL_CDR_TYPECODE_UNBOUNDED), 0, 2), {2});
    tcSetLabels(tcAddMember(writer, "n", tcPrimitive(DDS_TK_LONG), 0, 9), {3});
    binding.bind(
        writer, sizeof(NumberOrText),
        {offsetof(NumberOrText, d), offsetof(NumberOrText, a), offsetof(NumberOrText, t), offsetof(NumberOrText, a)});
    QELXCdrProgram *probe = program(reader, QEL_XCDR_PROGRAM_DESERIALIZE, kVersions[0]);
    ASSERT_NE(probe, nullptr);
    const int32_t defaultDiscriminator = (int32_t)probe->defaultDiscriminator;
    ASSERT_NE(defaultDiscriminator, 3);
    for (const Versions &v : kVersions) {
        SCOPED_TRACE(std::string(v.xcdr2 ? "xcdr2" : "xcdr1") + (v.little ? " little" : " big"));
        NumberOrText in = {};
        in.d = 3;
        in.a = 77;
        const Bytes bytes = write(writer, &in, v);
        QELXCdrDeserializeOptions substitute = {};
        substitute.substituteUnknownDiscriminators = 1;
        NumberOrText out = {};
        EXPECT_TRUE(read(reader, &out, v, bytes, &substitute));
        EXPECT_EQ(out.d, defaultDiscriminator);
        EXPECT_EQ(out.a, 0);
        XCdrLogCapture capture;
        out = {};
        EXPECT_FALSE(read(reader, &out, v, bytes));
        EXPECT_TRUE(capture.contains("Unknown union discriminator value 3")) << capture.output();
    }
}

/*
 * A bounded text's buffer is written in place by every later reading of the
 * sample, for any text up to the bound: the buffers that initializing and
 * copying the sample give it hold the bound, whatever text they start with.
 */
TEST_F(FullDeserialize, BoundedTextsOfAnInitializedOrCopiedSampleTakeTheirBound)
{
    struct Texts {
        char *narrow;
        uint16_t *wide;
    };
    QELCdrTypeCode *type = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Texts");
    types.push_back(type);
    tcAddMember(type, "narrow", tcBounded(DDS_TK_STRING, 8));
    tcAddMember(type, "wide", tcBounded(DDS_TK_WSTRING, 8));
    binding.bind(type, sizeof(Texts), {offsetof(Texts, narrow), offsetof(Texts, wide)});
    QELXCdrProgramParameters p = {};
    p.littleEndian = 1;
    p.xcdr2 = 1;
    QELXCdrProgram *init =
        QELXCdrInterpreter_generateSampleProgram(type, nullptr, QEL_XCDR_PROGRAM_INITIALIZE_SAMPLE, &p);
    ASSERT_NE(init, nullptr);
    programs.push_back(init);
    QELXCdrProgram *allocated =
        QELXCdrInterpreter_generateSampleProgram(type, nullptr, QEL_XCDR_PROGRAM_ALLOCATED_MEMBERS_SAMPLE, &p);
    ASSERT_NE(allocated, nullptr);
    programs.push_back(allocated);

    char full[] = "abcdefgh";
    uint16_t wideFull[9] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0};
    for (const Versions &v : kVersions) {
        SCOPED_TRACE(std::string(v.xcdr2 ? "xcdr2" : "xcdr1") + (v.little ? " little" : " big"));
        Texts in = {full, wideFull};
        const Bytes bytes = write(type, &in, v);

        Texts initialized = {};
        QELXCdrSampleContext context = {};
        ASSERT_TRUE(QELXCdrSampleInterpreter_initializeSampleWInstruction(&initialized, type, init, QEL_FALSE, -1, -1,
                                                                          &context));
        char shortText[] = "a";
        uint16_t wideShort[2] = {'a', 0};
        Texts source = {shortText, wideShort};
        Texts copied = {};
        QELXCdrSampleContext from = {}, to = {};
        ASSERT_TRUE(QELXCdrSampleInterpreter_copySample(&copied, &source, type, allocated, &from, &to));

        for (Texts *out : {&initialized, &copied}) {
            ASSERT_TRUE(read(type, out, v, bytes));
            EXPECT_STREQ(out->narrow, full);
            ASSERT_NE(out->wide, nullptr);
            EXPECT_EQ(memcmp(out->wide, wideFull, sizeof(wideFull)), 0);
            QELXCdrSampleContext release = {};
            EXPECT_TRUE(QELXCdrSampleInterpreter_finalizeSample(out, type, allocated, nullptr, &release));
        }
    }
}

namespace {

/* An optional structure the sample does not hold, then a long long. */
struct PassedOverThenLong {
    void *inner;
    int64_t m1;
};

} // namespace

/*
 * Under XCDR1 the header of an optional member inside a member passed over
 * moves the alignment origin, as it did for the writer: the long long after
 * it is aligned from that header's end (offset 8 here, so it lies at 16),
 * both when the member is passed over while reading and when the whole
 * sample is skipped.
 */
TEST_F(FullDeserialize, MemberAfterAPassedOverOptionalIsAlignedAsWritten)
{
    const uint32_t kinds[] = {QEL_CDR_TYPECODE_FLAG_FINAL, 0};
    for (uint32_t flags : kinds) {
        QELCdrTypeCode *inner = tcNew(DDS_TK_STRUCT | flags, "Inner");
        tcAddMember(inner, "t", tcBounded(DDS_TK_STRING, 3), 0);
        tcAddMember(inner, "c", tcPrimitive(DDS_TK_CHAR));
        binding.bind(inner, 16, {0, 8});
        QELCdrTypeCode *type = tcNew(DDS_TK_STRUCT | flags, "Outer");
        tcAddMember(type, "o", inner, 0);
        tcAddMember(type, "m1", tcPrimitive(DDS_TK_LONGLONG));
        QELXCdrSampleAccessInfo *info = binding.bind(
            type, sizeof(PassedOverThenLong), {offsetof(PassedOverThenLong, inner), offsetof(PassedOverThenLong, m1)});
        info->memberAccessInfos[0].notInSample = 1;
        types.push_back(type);
        for (bool little : {false, true}) {
            const Versions v = {false, little};
            /* o: header (length 8), t: header (length 0), c, padding to 4; padding to 8 from t's body; m1. */
            Bytes bytes = {0, 0, 0, 8, 0, 0, 0, 0, 'k', 0, 0, 0, 0, 0, 0, 0};
            if (little) {
                bytes[2] = 8;
                bytes[3] = 0;
            }
            for (int b = 0; b < 8; ++b)
                bytes.push_back((unsigned char)(little ? 0x11 + b : 0x18 - b));
            PassedOverThenLong out = {nullptr, 0};
            ASSERT_TRUE(read(type, &out, v, bytes)) << flags << little;
            EXPECT_EQ(out.inner, nullptr) << flags << little;
            EXPECT_EQ(out.m1, 0x1817161514131211) << flags << little;
            EXPECT_EQ(skipped(type, bytes, v), bytes.size()) << flags << little;
        }
    }
}
