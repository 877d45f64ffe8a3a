#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "osapi/Heap.h"
#include "xcdr/ExecutionContext.h"
#include "xcdr/FullSerialize.h"
#include "xcdr/SerializedSize.h"
#include "xcdr/TestBinding.h"
#include "xcdr/TypePluginProgramGeneration.h"

namespace serialized_size_test {

namespace {

struct Versions {
    bool xcdr2;
    bool little;
};
const Versions kVersions[] = {{false, true}, {false, false}, {true, true}, {true, false}};

class SerializedSize : public ::testing::Test {
protected:
    QELXCdrProgram *program(QELCdrTypeCode *type, QELXCdrProgramKind kind, const Versions &v)
    {
        QELXCdrProgramParameters p = {};
        p.littleEndian = v.little;
        p.xcdr2 = v.xcdr2;
        p.resolveAliases = 1;
        p.enumAsPrimitive = enumAsPrimitive;
        p.externalStride = sizeof(void *);
        p.flattenTypes = flatten;
        p.keyOnly = keyOnly;
        p.forKeyHash = forKeyHash;
        QELXCdrProgram *result = QELXCdrInterpreter_generateTypePluginProgram(type, nullptr, kind, &p);
        EXPECT_NE(result, nullptr);
        programs.push_back(result);
        return result;
    }
    uint32_t written(QELCdrTypeCode *type, const void *sample, const Versions &v)
    {
        QELXCdrProgram *p = program(type, QEL_XCDR_PROGRAM_SERIALIZE, v);
        std::vector<unsigned char> buffer(2048, 0);
        QELCdrStream stream;
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, (char *)buffer.data(), (int32_t)buffer.size());
        QELCdrStream_setEndianness(&stream, v.little ? 1 : 0);
        QELXCdrExecutionContext context = {};
        context.keyOnly = keyOnly;
        EXPECT_TRUE(QELXCdrInterpreter_fullSerializeSample(&stream, sample, type, p, &context));
        return (uint32_t)(stream.currentPosition - stream.bufferStart);
    }
    uint32_t size(QELXCdrProgramKind kind, QELCdrTypeCode *type, const void *sample, const Versions &v,
                  bool *limit = nullptr)
    {
        QELXCdrProgram *p = program(type, kind, v);
        QELXCdrExecutionContext context = {};
        context.keyOnly = keyOnly;
        uint32_t result = 0;
        QELBool ok = kind == QEL_XCDR_PROGRAM_GET_SERIALIZED_SIZE
                         ? QELXCdrInterpreter_getSerSampleSize(&result, sample, type, p, &context)
                         : (kind == QEL_XCDR_PROGRAM_GET_MAX_SERIALIZED_SIZE
                                ? QELXCdrInterpreter_getSerSampleMaxSize(&result, type, p, &context)
                                : QELXCdrInterpreter_getSerSampleMinSize(&result, type, p, &context));
        EXPECT_TRUE(ok);
        if (limit != nullptr) *limit = context.sizeLimitReached != 0;
        return result;
    }
    void TearDown() override
    {
        for (QELXCdrProgram *p : programs) QELXCdrProgram_delete(p);
        for (QELCdrTypeCode *t : types) QELCdrTypeCode_delete(t);
    }
    QELCdrTypeCode *keep(QELCdrTypeCode *t)
    {
        types.push_back(t);
        return t;
    }
    TestBinding binding;
    std::vector<QELXCdrProgram *> programs;
    std::vector<QELCdrTypeCode *> types;
    bool enumAsPrimitive = true;
    bool flatten = false;
    bool keyOnly = false;
    bool forKeyHash = false;
};

struct Record {
    int32_t *maybe;
    char *name;
    double value;
    QELXCdrSampleSequence shorts;
    char16_t *wide;
    int8_t tail;
};

struct Pair {
    uint8_t tag;
    double value;
};

struct Shapes {
    double *maybe;
    uint8_t lead;
    Pair pairs[3];
    QELXCdrSampleSequence more;
    char *text;
    uint8_t last;
};

/* Sets Shapes over Pair with the given extensibility flags; Pair is owned by the array member. */
QELCdrTypeCode *shapesType(TestBinding &binding, uint32_t outerFlags, uint32_t innerFlags)
{
    QELCdrTypeCode *pair = tcNew(DDS_TK_STRUCT | innerFlags, "Pair");
    tcAddMember(pair, "tag", tcPrimitive(DDS_TK_OCTET));
    tcAddMember(pair, "value", tcPrimitive(DDS_TK_DOUBLE));
    binding.bind(pair, sizeof(Pair), {offsetof(Pair, tag), offsetof(Pair, value)});
    QELCdrTypeCode *type = tcNew(DDS_TK_STRUCT | outerFlags, "Shapes");
    tcAddMember(type, "maybe", tcPrimitive(DDS_TK_DOUBLE), 0);
    tcAddMember(type, "lead", tcPrimitive(DDS_TK_OCTET));
    tcAddMember(type, "pairs", tcArray({3}, pair));
    tcAddMember(type, "more", tcBounded(DDS_TK_SEQUENCE, 7, pair));
    tcAddMember(type, "text", tcBounded(DDS_TK_STRING, 5));
    tcAddMember(type, "last", tcPrimitive(DDS_TK_OCTET));
    binding.bind(type, sizeof(Shapes),
                 {offsetof(Shapes, maybe), offsetof(Shapes, lead), offsetof(Shapes, pairs), offsetof(Shapes, more),
                  offsetof(Shapes, text), offsetof(Shapes, last)});
    return type;
}

} // namespace

TEST_F(SerializedSize, ExactSizeEqualsTheBytesWritten)
{
    const uint32_t kinds[] = {QEL_CDR_TYPECODE_FLAG_FINAL, 0, QEL_CDR_TYPECODE_FLAG_MUTABLE};
    for (uint32_t flags : kinds) {
        QELCdrTypeCode *type = keep(tcNew(DDS_TK_STRUCT | flags, "Record"));
        tcAddMember(type, "maybe", tcPrimitive(DDS_TK_LONG), 0);
        tcAddMember(type, "name", tcBounded(DDS_TK_STRING, 20));
        tcAddMember(type, "value", tcPrimitive(DDS_TK_DOUBLE));
        tcAddMember(type, "shorts", tcBounded(DDS_TK_SEQUENCE, 4, tcPrimitive(DDS_TK_SHORT)));
        tcAddMember(type, "wide", tcBounded(DDS_TK_WSTRING, QEL_CDR_TYPECODE_UNBOUNDED));
        tcAddMember(type, "tail", tcPrimitive(DDS_TK_CHAR));
        binding.bind(type, sizeof(Record),
                     {offsetof(Record, maybe), offsetof(Record, name), offsetof(Record, value),
                      offsetof(Record, shorts), offsetof(Record, wide), offsetof(Record, tail)});
        for (const Versions &v : kVersions) {
            for (int variant = 0; variant < 4; ++variant) {
                int32_t maybe = 1;
                int16_t shorts[3] = {1, 2, 3};
                char name[] = "some name";
                char16_t wide[] = {u'a', u'b', 0};
                Record sample = {variant & 1 ? &maybe : nullptr, variant & 2 ? name : nullptr, 3.0,
                                 {shorts, (uint32_t)variant % 4, 3}, variant & 1 ? wide : nullptr, 'x'};
                EXPECT_EQ(size(QEL_XCDR_PROGRAM_GET_SERIALIZED_SIZE, type, &sample, v), written(type, &sample, v))
                    << flags << " " << v.xcdr2 << v.little << " " << variant;
            }
        }
    }
}

TEST_F(SerializedSize, MaximumOfABoundedSequenceOfDoubles)
{
    QELCdrTypeCode *type = keep(tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Doubles"));
    tcAddMember(type, "values", tcBounded(DDS_TK_SEQUENCE, 1000000, tcPrimitive(DDS_TK_DOUBLE)));
    binding.bind(type, sizeof(QELXCdrSampleSequence), {0});
    EXPECT_EQ(size(QEL_XCDR_PROGRAM_GET_MAX_SERIALIZED_SIZE, type, nullptr, {false, true}), 8000008u);
    EXPECT_EQ(size(QEL_XCDR_PROGRAM_GET_MAX_SERIALIZED_SIZE, type, nullptr, {true, true}), 8000004u);
}

TEST_F(SerializedSize, UnboundedTypesReachTheCeiling)
{
    QELCdrTypeCode *type = keep(tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Text"));
    tcAddMember(type, "text", tcBounded(DDS_TK_STRING, QEL_CDR_TYPECODE_UNBOUNDED));
    binding.bind(type, sizeof(char *), {0});
    bool limit = false;
    EXPECT_EQ(size(QEL_XCDR_PROGRAM_GET_MAX_SERIALIZED_SIZE, type, nullptr, {true, true}, &limit), QELXCDR_SIZE_CEILING);
    EXPECT_TRUE(limit);
    EXPECT_EQ(size(QEL_XCDR_PROGRAM_GET_MIN_SERIALIZED_SIZE, type, nullptr, {true, true}), 5u);
}

TEST_F(SerializedSize, MinimumOfWideStrings)
{
    QELCdrTypeCode *type = keep(tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Wide"));
    tcAddMember(type, "text", tcBounded(DDS_TK_WSTRING, 10));
    binding.bind(type, sizeof(char16_t *), {0});
    EXPECT_EQ(size(QEL_XCDR_PROGRAM_GET_MIN_SERIALIZED_SIZE, type, nullptr, {false, true}), 8u);
    EXPECT_EQ(size(QEL_XCDR_PROGRAM_GET_MIN_SERIALIZED_SIZE, type, nullptr, {true, true}), 4u);
    /* 4 + 11 characters x 4 under XCDR1; 4 + 10 x 2 under XCDR2 */
    EXPECT_EQ(size(QEL_XCDR_PROGRAM_GET_MAX_SERIALIZED_SIZE, type, nullptr, {false, true}), 48u);
    EXPECT_EQ(size(QEL_XCDR_PROGRAM_GET_MAX_SERIALIZED_SIZE, type, nullptr, {true, true}), 24u);
}

TEST_F(SerializedSize, UnionTakesItsLargestOrSmallestMember)
{
    QELCdrTypeCode *type = keep(tcNew(DDS_TK_UNION | QEL_CDR_TYPECODE_FLAG_FINAL, "U"));
    type->contentType = tcPrimitive(DDS_TK_OCTET);
    tcSetLabels(tcAddMember(type, "a", tcPrimitive(DDS_TK_SHORT)), {1});
    tcSetLabels(tcAddMember(type, "b", tcPrimitive(DDS_TK_DOUBLE)), {2});
    binding.bind(type, 16, {0, 8, 8});
    EXPECT_EQ(size(QEL_XCDR_PROGRAM_GET_MAX_SERIALIZED_SIZE, type, nullptr, {false, true}), 16u);
    EXPECT_EQ(size(QEL_XCDR_PROGRAM_GET_MIN_SERIALIZED_SIZE, type, nullptr, {false, true}), 4u);
    EXPECT_EQ(size(QEL_XCDR_PROGRAM_GET_MAX_SERIALIZED_SIZE, type, nullptr, {true, true}), 12u);
}

/* An enumeration discriminator that runs its own program selects the branch by its value, as serialization does. */
TEST_F(SerializedSize, UnionSelectedByAnEnumerationDiscriminatorOfItsOwnProgram)
{
    struct Tagged {
        int32_t d;
        double x;
    };
    QELCdrTypeCode *kind = tcNew(DDS_TK_ENUM | QEL_CDR_TYPECODE_FLAG_FINAL, "Kind"); /* owned by the union */
    tcAddMember(kind, "NONE", nullptr)->ordinal = 0;
    tcAddMember(kind, "NUMBER", nullptr)->ordinal = 1;
    binding.bind(kind, 4, {});
    QELCdrTypeCode *type = keep(tcNew(DDS_TK_UNION | QEL_CDR_TYPECODE_FLAG_FINAL, "U"));
    type->contentType = kind;
    tcSetLabels(tcAddMember(type, "x", tcPrimitive(DDS_TK_DOUBLE)), {1});
    binding.bind(type, sizeof(Tagged), {offsetof(Tagged, d), offsetof(Tagged, x)});
    enumAsPrimitive = false;
    for (const Versions &v : kVersions) {
        for (int32_t d : {0, 1}) {
            Tagged sample = {d, 2.5};
            EXPECT_EQ(size(QEL_XCDR_PROGRAM_GET_SERIALIZED_SIZE, type, &sample, v), written(type, &sample, v))
                << v.xcdr2 << v.little << " " << d;
        }
    }
}

/*
 * The bounds hold for every nesting of extensibilities, with or without precomputed sizes: the largest sample
 * (optional present, sequence and text at their bounds) never writes more than the maximum, the smallest never
 * less than the minimum.
 */
TEST_F(SerializedSize, BoundsHoldTheLargestAndSmallestSamplesWritten)
{
    const uint32_t kinds[] = {QEL_CDR_TYPECODE_FLAG_FINAL, 0, QEL_CDR_TYPECODE_FLAG_MUTABLE};
    for (bool flattened : {false, true}) {
        flatten = flattened;
        for (uint32_t outerFlags : kinds) {
            for (uint32_t innerFlags : kinds) {
                QELCdrTypeCode *type = keep(shapesType(binding, outerFlags, innerFlags));
                double maybe = 1.5;
                Pair elements[7] = {{1, 1.0}, {2, 2.0}, {3, 3.0}, {4, 4.0}, {5, 5.0}, {6, 6.0}, {7, 7.0}};
                char text[] = "fives";
                Shapes largest = {&maybe, 7, {{4, 4.0}, {5, 5.0}, {6, 6.0}}, {elements, 7, 7}, text, 8};
                char empty[] = "";
                Shapes smallest = {nullptr, 7, {{4, 4.0}, {5, 5.0}, {6, 6.0}}, {elements, 0, 7}, empty, 8};
                for (const Versions &v : kVersions) {
                    uint32_t most = written(type, &largest, v);
                    uint32_t least = written(type, &smallest, v);
                    EXPECT_EQ(size(QEL_XCDR_PROGRAM_GET_SERIALIZED_SIZE, type, &largest, v), most);
                    EXPECT_EQ(size(QEL_XCDR_PROGRAM_GET_SERIALIZED_SIZE, type, &smallest, v), least);
                    bool limit = true;
                    EXPECT_GE(size(QEL_XCDR_PROGRAM_GET_MAX_SERIALIZED_SIZE, type, nullptr, v, &limit), most)
                        << flattened << " " << outerFlags << " " << innerFlags << " " << v.xcdr2 << v.little;
                    EXPECT_FALSE(limit);
                    EXPECT_LE(size(QEL_XCDR_PROGRAM_GET_MIN_SERIALIZED_SIZE, type, nullptr, v), least)
                        << flattened << " " << outerFlags << " " << innerFlags << " " << v.xcdr2 << v.little;
                }
                type->members[3].type->contentType = nullptr; /* the array member owns Pair */
            }
        }
    }
}

namespace {

struct Maybe {
    uint8_t *o;
};

struct AfterMaybe {
    Maybe inner;
    double d;
};

struct Listed {
    uint8_t a;
};

struct AfterListed {
    Listed m;
    uint8_t o;
    double d;
};

} // namespace

/*
 * A nested type that ends with an XCDR1 parameter body, or with the end of its member list, leaves the writer's
 * origin there, up to 4 bytes off the container's: what follows still fits within the maximum.
 */
TEST_F(SerializedSize, MaximumHoldsWhatFollowsATypeThatMovedTheOrigin)
{
    uint8_t octet = 42;
    const uint32_t kinds[] = {QEL_CDR_TYPECODE_FLAG_FINAL, 0};
    for (uint32_t outerFlags : kinds) {
        // AfterMaybe {Maybe {@optional octet o (id 0x4000)} inner; double d}: the body starts 12 bytes in
        QELCdrTypeCode *maybe = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Maybe");
        tcAddMember(maybe, "o", tcPrimitive(DDS_TK_OCTET), 0, 0x4000);
        binding.bind(maybe, sizeof(Maybe), {offsetof(Maybe, o)});
        QELCdrTypeCode *afterMaybe = keep(tcNew(DDS_TK_STRUCT | outerFlags, "AfterMaybe"));
        tcAddMember(afterMaybe, "inner", maybe);
        tcAddMember(afterMaybe, "d", tcPrimitive(DDS_TK_DOUBLE));
        binding.bind(afterMaybe, sizeof(AfterMaybe), {offsetof(AfterMaybe, inner), offsetof(AfterMaybe, d)});
        // AfterListed {Listed (mutable) {octet a (id 0x4000)} m; octet o; double d}: the list ends 20 bytes in
        QELCdrTypeCode *listed = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_MUTABLE, "Listed");
        tcAddMember(listed, "a", tcPrimitive(DDS_TK_OCTET), QEL_CDR_TYPECODE_MEMBER_REQUIRED, 0x4000);
        binding.bind(listed, sizeof(Listed), {offsetof(Listed, a)});
        QELCdrTypeCode *afterListed = keep(tcNew(DDS_TK_STRUCT | outerFlags, "AfterListed"));
        tcAddMember(afterListed, "m", listed);
        tcAddMember(afterListed, "o", tcPrimitive(DDS_TK_OCTET));
        tcAddMember(afterListed, "d", tcPrimitive(DDS_TK_DOUBLE));
        binding.bind(afterListed, sizeof(AfterListed),
                     {offsetof(AfterListed, m), offsetof(AfterListed, o), offsetof(AfterListed, d)});
        AfterMaybe first = {{&octet}, 1.5};
        AfterListed second = {{7}, 8, 2.5};
        struct Case {
            const char *name;
            QELCdrTypeCode *type;
            const void *sample;
            uint32_t written; /* XCDR1 */
        };
        const Case cases[] = {
            /* 12-byte header, the octet padded to 16, the double 8-aligned from the body's start: at 20 */
            {"AfterMaybe", afterMaybe, &first, 28},
            /* the list ends at 20, the octet there, the double 8-aligned from the end of the list: at 28 */
            {"AfterListed", afterListed, &second, 36},
        };
        for (const Case &c : cases) {
            for (const Versions &v : kVersions) {
                SCOPED_TRACE(std::string(c.name) + " " + std::to_string(outerFlags) + " " + std::to_string(v.xcdr2) +
                             std::to_string(v.little));
                uint32_t bytes = written(c.type, c.sample, v);
                if (!v.xcdr2)
                    EXPECT_EQ(c.written, bytes);
                EXPECT_EQ(size(QEL_XCDR_PROGRAM_GET_SERIALIZED_SIZE, c.type, c.sample, v), bytes);
                EXPECT_GE(size(QEL_XCDR_PROGRAM_GET_MAX_SERIALIZED_SIZE, c.type, nullptr, v), bytes);
            }
        }
    }
    /* The key alone the same: Keyed {@key Maybe k; @key double d}. */
    keyOnly = true;
    QELCdrTypeCode *maybe = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Maybe");
    tcAddMember(maybe, "o", tcPrimitive(DDS_TK_OCTET), 0, 0x4000);
    binding.bind(maybe, sizeof(Maybe), {offsetof(Maybe, o)});
    QELCdrTypeCode *keyed = keep(tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Keyed"));
    tcAddMember(keyed, "k", maybe, QEL_CDR_TYPECODE_MEMBER_KEY);
    tcAddMember(keyed, "d", tcPrimitive(DDS_TK_DOUBLE), QEL_CDR_TYPECODE_MEMBER_KEY);
    binding.bind(keyed, sizeof(AfterMaybe), {offsetof(AfterMaybe, inner), offsetof(AfterMaybe, d)});
    AfterMaybe key = {{&octet}, 1.5};
    for (const Versions &v : kVersions) {
        SCOPED_TRACE(std::to_string(v.xcdr2) + std::to_string(v.little));
        uint32_t bytes = written(keyed, &key, v);
        if (!v.xcdr2)
            EXPECT_EQ(28u, bytes);
        EXPECT_GE(size(QEL_XCDR_PROGRAM_GET_MAX_SERIALIZED_SIZE, keyed, nullptr, v), bytes);
    }
}

namespace {

struct Tagged {
    int32_t d;
    union {
        uint8_t octet;
        double number;
        Pair pair;
        char *text;
    } v;
};

} // namespace

/* Every branch of a union lies between the minimum and the maximum; no branch at all stays within the maximum. */
TEST_F(SerializedSize, BoundsHoldEveryBranchOfAUnionWritten)
{
    const uint32_t kinds[] = {QEL_CDR_TYPECODE_FLAG_FINAL, 0, QEL_CDR_TYPECODE_FLAG_MUTABLE};
    for (bool flattened : {false, true}) {
        flatten = flattened;
        for (uint32_t outerFlags : kinds) {
            for (uint32_t innerFlags : kinds) {
                QELCdrTypeCode *pair = tcNew(DDS_TK_STRUCT | innerFlags, "Pair"); /* owned by the union */
                tcAddMember(pair, "tag", tcPrimitive(DDS_TK_OCTET));
                tcAddMember(pair, "value", tcPrimitive(DDS_TK_DOUBLE));
                binding.bind(pair, sizeof(Pair), {offsetof(Pair, tag), offsetof(Pair, value)});
                QELCdrTypeCode *type = keep(tcNew(DDS_TK_UNION | outerFlags, "Tagged"));
                type->contentType = tcPrimitive(DDS_TK_LONG);
                tcSetLabels(tcAddMember(type, "octet", tcPrimitive(DDS_TK_OCTET)), {1});
                tcSetLabels(tcAddMember(type, "number", tcPrimitive(DDS_TK_DOUBLE)), {2});
                tcSetLabels(tcAddMember(type, "pair", pair), {3});
                tcSetLabels(tcAddMember(type, "text", tcBounded(DDS_TK_STRING, 5)), {4});
                binding.bind(type, sizeof(Tagged),
                             {offsetof(Tagged, d), offsetof(Tagged, v), offsetof(Tagged, v), offsetof(Tagged, v),
                              offsetof(Tagged, v)});
                char text[] = "fives";
                for (const Versions &v : kVersions) {
                    bool limit = true;
                    uint32_t most = size(QEL_XCDR_PROGRAM_GET_MAX_SERIALIZED_SIZE, type, nullptr, v, &limit);
                    uint32_t least = size(QEL_XCDR_PROGRAM_GET_MIN_SERIALIZED_SIZE, type, nullptr, v);
                    EXPECT_FALSE(limit);
                    for (int32_t d : {1, 2, 3, 4, 9}) {
                        Tagged sample;
                        memset(&sample, 0, sizeof(sample));
                        sample.d = d;
                        if (d == 3)
                            sample.v.pair = {1, 2.0};
                        if (d == 4)
                            sample.v.text = text;
                        uint32_t bytes = written(type, &sample, v);
                        EXPECT_EQ(size(QEL_XCDR_PROGRAM_GET_SERIALIZED_SIZE, type, &sample, v), bytes)
                            << flattened << " " << outerFlags << " " << innerFlags << " " << v.xcdr2 << v.little << " "
                            << d;
                        EXPECT_GE(most, bytes) << flattened << " " << outerFlags << " " << innerFlags << " " << v.xcdr2
                                               << v.little << " " << d;
                        if (d == 9)
                            continue; /* no branch: the minimum counts the smallest member, not none */
                        EXPECT_LE(least, bytes) << flattened << " " << outerFlags << " " << innerFlags << " " << v.xcdr2
                                                << v.little << " " << d;
                    }
                }
            }
        }
    }
}

namespace {

struct Keyed {
    Pair id;
    int32_t other;
    char *name;
};

} // namespace

/* The key alone, a nested key structure and a text at its bound, never writes more than the key's maximum. */
TEST_F(SerializedSize, KeyMaximumHoldsTheLargestKeyWritten)
{
    const uint32_t kinds[] = {QEL_CDR_TYPECODE_FLAG_FINAL, 0, QEL_CDR_TYPECODE_FLAG_MUTABLE};
    keyOnly = true;
    for (bool flattened : {false, true}) {
        flatten = flattened;
        for (uint32_t outerFlags : kinds) {
            for (uint32_t innerFlags : kinds) {
                QELCdrTypeCode *pair = tcNew(DDS_TK_STRUCT | innerFlags, "Pair"); /* owned by Keyed */
                tcAddMember(pair, "tag", tcPrimitive(DDS_TK_OCTET));
                tcAddMember(pair, "value", tcPrimitive(DDS_TK_DOUBLE));
                binding.bind(pair, sizeof(Pair), {offsetof(Pair, tag), offsetof(Pair, value)});
                QELCdrTypeCode *type = keep(tcNew(DDS_TK_STRUCT | outerFlags, "Keyed"));
                tcAddMember(type, "id", pair, QEL_CDR_TYPECODE_MEMBER_KEY | QEL_CDR_TYPECODE_MEMBER_REQUIRED);
                tcAddMember(type, "other", tcPrimitive(DDS_TK_LONG));
                tcAddMember(type, "name", tcBounded(DDS_TK_STRING, 5),
                            QEL_CDR_TYPECODE_MEMBER_KEY | QEL_CDR_TYPECODE_MEMBER_REQUIRED);
                binding.bind(type, sizeof(Keyed), {offsetof(Keyed, id), offsetof(Keyed, other), offsetof(Keyed, name)});
                char name[] = "fives";
                Keyed sample = {{1, 2.0}, 3, name};
                for (const Versions &v : kVersions) {
                    uint32_t bytes = written(type, &sample, v);
                    EXPECT_EQ(size(QEL_XCDR_PROGRAM_GET_SERIALIZED_SIZE, type, &sample, v), bytes)
                        << flattened << " " << outerFlags << " " << innerFlags << " " << v.xcdr2 << v.little;
                    bool limit = true;
                    EXPECT_GE(size(QEL_XCDR_PROGRAM_GET_MAX_SERIALIZED_SIZE, type, nullptr, v, &limit), bytes)
                        << flattened << " " << outerFlags << " " << innerFlags << " " << v.xcdr2 << v.little;
                    EXPECT_FALSE(limit);
                }
                /* The key-hash form, big-endian XCDR2 without delimiters or member headers. */
                forKeyHash = true;
                const Versions hash = {true, false};
                uint32_t bytes = written(type, &sample, hash);
                bool limit = true;
                EXPECT_GE(size(QEL_XCDR_PROGRAM_GET_MAX_SERIALIZED_SIZE, type, nullptr, hash, &limit), bytes)
                    << flattened << " " << outerFlags << " " << innerFlags;
                EXPECT_FALSE(limit);
                forKeyHash = false;
            }
        }
    }
}

/*
 * The bounds of a type that holds a great many strings or sequences, in an
 * array or a sequence bound: counted by the period in which the elements'
 * alignment repeats, as the bound of a structure array is. Walked element by
 * element they took seconds per size program, and generating a type's
 * programs computes them.
 */
TEST_F(SerializedSize, BoundsOfManyStringsAndSequencesAreCountedByPeriods)
{
    struct Row {
        QELCdrTypeCode *member;
        uint32_t maximum[2]; /* XCDR1, XCDR2 */
        uint32_t minimum[2];
    };
    const uint32_t many = 0x0F000000u; /* 8 bytes each at most: the bound stays below the ceiling */
    const uint32_t some = 0x01000000u;
    const Row rows[] = {
        /* 4 + 4 characters each; at least a length and a terminator, padded but for the last */
        {tcArray({many}, tcBounded(DDS_TK_STRING, 3)), {8 * many, 8 * many}, {8 * many - 3, 8 * many - 3}},
        /* the length, then 4 + 3 characters each, padded but for the last */
        {tcBounded(DDS_TK_SEQUENCE, many, tcBounded(DDS_TK_STRING, 2)), {8 * many + 3, 8 * many + 3}, {4, 4}},
        {tcArray({some}, tcBounded(DDS_TK_SEQUENCE, 3, tcPrimitive(DDS_TK_LONG))),
         {16 * some, 16 * some},
         {4 * some, 4 * some}},
        /* an 8-byte element after the length: padded to 8 under XCDR1 only */
        {tcArray({some}, tcBounded(DDS_TK_SEQUENCE, 1, tcPrimitive(DDS_TK_DOUBLE))),
         {16 * some, 12 * some},
         {4 * some, 4 * some}},
        /* XCDR1: 4 + 3 characters x 4, at least a length and a terminator; XCDR2: 4 + 2 x 2, at least a length */
        {tcArray({some}, tcBounded(DDS_TK_WSTRING, 2)), {16 * some, 8 * some}, {8 * some, 4 * some}},
    };
    for (const Row &r : rows) {
        QELCdrTypeCode *type = keep(tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Many"));
        tcAddMember(type, "m", r.member);
        binding.bind(type, 64, {0});
        for (int v2 = 0; v2 < 2; ++v2) {
            const Versions v = {v2 != 0, true};
            bool limit = true;
            EXPECT_EQ(size(QEL_XCDR_PROGRAM_GET_MAX_SERIALIZED_SIZE, type, nullptr, v, &limit), r.maximum[v2])
                << (&r - rows) << " xcdr2 " << v2;
            EXPECT_FALSE(limit);
            EXPECT_EQ(size(QEL_XCDR_PROGRAM_GET_MIN_SERIALIZED_SIZE, type, nullptr, v), r.minimum[v2])
                << (&r - rows) << " xcdr2 " << v2;
        }
    }
    /*
     * A bound no walk could count one string at a time: 2^30 sequences of up to 2^31 - 2 strings each, as a remote
     * peer's type may announce. It reaches the ceiling at once.
     */
    QELCdrTypeCode *hostile = keep(tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Hostile"));
    tcAddMember(hostile, "m",
                tcArray({0x40000000u}, tcBounded(DDS_TK_SEQUENCE, 0x7FFFFFFEu, tcBounded(DDS_TK_STRING, 4))));
    binding.bind(hostile, 64, {0});
    for (int v2 = 0; v2 < 2; ++v2) {
        bool limit = false;
        EXPECT_EQ(size(QEL_XCDR_PROGRAM_GET_MAX_SERIALIZED_SIZE, hostile, nullptr, {v2 != 0, true}, &limit),
                  QELXCDR_SIZE_CEILING)
            << "xcdr2 " << v2;
        EXPECT_TRUE(limit);
    }
}

} // namespace serialized_size_test
