#include <stdio.h>

#include <string>
#include <vector>

#include "../typecode/RandomTypes.h"
#include "CdrBytes.h"
#include "SqlFilterFixture.h"

/*
 * Seeded random types and values: a comparison of one member reached through
 * nested structures (numbers, booleans, enumerations, strings; keys too)
 * evaluates on the value's bytes, in XCDR1 and XCDR2 and either byte order,
 * to what the comparison gives on the value itself.
 */

namespace {

namespace rt = randomtypes;

struct Leaf {
    std::string path;
    const rt::Type *type;
    const rt::Value *value;
};

/* The members a filter can name: non-optional primitives, enumerations and strings, through nested structures. */
void leavesOf(const rt::Type &t, const rt::Value &v, const std::string &prefix, std::vector<Leaf> *out)
{
    for (size_t i = 0; i < t.members.size(); ++i) {
        const rt::Member &m = t.members[i];
        if (m.optional)
            continue;
        const std::string path = prefix + m.name;
        const rt::Type &mt = *m.type;
        if (mt.kind == rt::Kind::Struct) {
            leavesOf(mt, v.items[i], path + ".", out);
        } else if ((mt.kind == rt::Kind::Primitive && mt.primitive != DDS_TK_CHAR) || mt.kind == rt::Kind::Enum ||
                   mt.kind == rt::Kind::String) {
            out->push_back({path, &mt, &v.items[i]});
        }
    }
}

/* A number of the leaf as the filter compares it: integers exactly, reals as doubles. */
struct Number {
    bool real;
    int64_t i; /* unsigned 64-bit values above the signed range are left out */
    double d;
};

bool numberOf(const rt::Type &t, uint64_t bits, Number *n)
{
    n->real = false;
    n->d = 0;
    switch (t.primitive) {
    case DDS_TK_SHORT:
        n->i = (int16_t)bits;
        return true;
    case DDS_TK_USHORT:
        n->i = (uint16_t)bits;
        return true;
    case DDS_TK_LONG:
        n->i = (int32_t)bits;
        return true;
    case DDS_TK_ULONG:
        n->i = (uint32_t)bits;
        return true;
    case DDS_TK_OCTET:
        n->i = (uint8_t)bits;
        return true;
    case DDS_TK_LONGLONG:
        n->i = (int64_t)bits;
        return true;
    case DDS_TK_ULONGLONG:
        n->i = (int64_t)bits;
        return (int64_t)bits >= 0;
    case DDS_TK_FLOAT: {
        float f;
        uint32_t b = (uint32_t)bits;
        memcpy(&f, &b, 4);
        n->real = true;
        n->d = f;
        return true;
    }
    case DDS_TK_DOUBLE: {
        n->real = true;
        memcpy(&n->d, &bits, 8);
        return true;
    }
    default:
        return false;
    }
}

bool compare(int op, double left, double right)
{
    switch (op) {
    case 0:
        return left == right;
    case 1:
        return left != right;
    case 2:
        return left < right;
    case 3:
        return left > right;
    case 4:
        return left <= right;
    default:
        return left >= right;
    }
}

bool compareIntegers(int op, int64_t left, int64_t right)
{
    switch (op) {
    case 0:
        return left == right;
    case 1:
        return left != right;
    case 2:
        return left < right;
    case 3:
        return left > right;
    case 4:
        return left <= right;
    default:
        return left >= right;
    }
}

const char *const kOperators[] = {"=", "<>", "<", ">", "<=", ">="};

std::string narrow(const std::u16string &s)
{
    std::string out;
    for (char16_t c : s)
        out.push_back((char)c);
    return out;
}

class SqlFilterSerializedProperty : public SqlFilterFixture, public ::testing::WithParamInterface<uint32_t> {
protected:
    void TearDown() override
    {
        SqlFilterFixture::TearDown();
        for (DDS_TypeCode *tc : owned_)
            tcDelete(tc);
    }
    bool passesOn(void *program, std::vector<unsigned char> bytes)
    {
        std::vector<char> copy(bytes.begin(), bytes.end());
        QELCdrStream stream = CdrBytes::streamOver(copy);
        return DDS_SqlFilter_evaluateOnSerialized(&qos_, program, &stream, &info_) != 0;
    }
    std::vector<DDS_TypeCode *> owned_;
};

TEST_P(SqlFilterSerializedProperty, MemberComparisonOnBytesIsTheComparisonOnTheValue)
{
    const uint32_t seed = GetParam();
    rt::Options options;
    options.maxDepth = 2;
    rt::Generator generator(seed, options);
    std::mt19937 random(seed * 31u + 7u);
    rt::ValueGenerator values(random);
    int compared = 0;
    for (int round = 0; round < 40; ++round) {
        rt::TypePtr type = generator.topLevel();
        DDS_TypeCode *tc = rt::buildTypeCode(*type);
        owned_.push_back(tc);
        for (int sampleRound = 0; sampleRound < 3; ++sampleRound) {
            rt::Value value = values.make(*type);
            std::vector<Leaf> leaves;
            leavesOf(*type, value, "", &leaves);
            if (leaves.empty())
                continue;
            const Leaf &leaf = leaves[random() % leaves.size()];
            int op = (int)(random() % 6);
            std::string literal;
            bool expected = false;
            if (leaf.type->kind == rt::Kind::String || leaf.type->kind == rt::Kind::Enum) {
                op = (int)(random() % 2); /* equality only */
                std::string actual = leaf.type->kind == rt::Kind::String
                                         ? narrow(leaf.value->text)
                                         : leaf.type->enumerators[0].first; /* replaced below */
                if (leaf.type->kind == rt::Kind::Enum) {
                    for (auto &e : leaf.type->enumerators)
                        if ((uint32_t)e.second == (uint32_t)leaf.value->bits)
                            actual = e.first;
                }
                std::string other = random() % 2 == 0 ? actual
                                    : leaf.type->kind == rt::Kind::String
                                        ? actual + "z"
                                        : leaf.type->enumerators[random() % leaf.type->enumerators.size()].first;
                literal = "'" + other + "'";
                expected = (op == 0) == (actual == other);
            } else if (leaf.type->primitive == DDS_TK_BOOLEAN) {
                op = (int)(random() % 2);
                bool other = random() % 2 == 0;
                literal = other ? "TRUE" : "FALSE";
                expected = (op == 0) == ((leaf.value->bits != 0) == other);
            } else {
                Number n;
                if (!numberOf(*leaf.type, leaf.value->bits, &n))
                    continue;
                int delta = (int)(random() % 3) - 1;
                char text[64];
                if (n.real) {
                    double other = n.d + delta * 0.5;
                    snprintf(text, sizeof(text), "%.4f", other);
                    expected = compare(op, n.d, other);
                } else {
                    int64_t other = n.i + (n.i == INT64_MAX && delta > 0 ? 0 : delta);
                    /* A literal without the L suffix is a 32-bit value: wider ones carry it. */
                    bool wide = other > (int64_t)UINT32_MAX || other < INT32_MIN;
                    snprintf(text, sizeof(text), "%lld%s", (long long)other, wide ? "L" : "");
                    /* An unsigned member takes a negative literal as unsigned: larger than any value it holds. */
                    const bool unsignedMember =
                        leaf.type->primitive == DDS_TK_USHORT || leaf.type->primitive == DDS_TK_ULONG ||
                        leaf.type->primitive == DDS_TK_OCTET || leaf.type->primitive == DDS_TK_ULONGLONG;
                    expected =
                        unsignedMember && other < 0 ? compareIntegers(op, 0, 1) : compareIntegers(op, n.i, other);
                }
                literal = text;
            }
            const std::string expression = leaf.path + " " + kOperators[op] + " " + literal;
            void *program = nullptr;
            SqlFilterLogCapture capture;
            ASSERT_EQ(DDS_RETCODE_OK, compile(expression.c_str(), {}, tc, &program))
                << "seed " << seed << " round " << round << ": " << expression << "\n"
                << rt::describe(*type) << "\n"
                << capture.output();
            for (bool xcdr2 : {false, true}) {
                for (bool little : {false, true}) {
                    std::vector<unsigned char> bytes = rt::Encoder(xcdr2, little, false).sample(*type, value);
                    EXPECT_EQ(expected, passesOn(program, bytes))
                        << "seed " << seed << " round " << round << ": " << expression << " xcdr2 " << xcdr2
                        << " little " << little << "\n"
                        << rt::describe(*type) << "\n"
                        << rt::hex(bytes) << "\n"
                        << capture.output();
                }
            }
            ++compared;
            if (HasFailure())
                return;
        }
    }
    EXPECT_LT(50, compared);
}

INSTANTIATE_TEST_SUITE_P(Seeds, SqlFilterSerializedProperty, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u, 314u));

/*
 * A present optional member that the filter does not use is passed over, but
 * under XCDR1 the parameter header of an optional member inside its body moves
 * the alignment origin for what follows: m1 lies 8 bytes from that header's
 * end, not from the outer body's start. The member sits nested (passed over
 * with its whole structure) or directly before m1.
 */
class SqlFilterPassedOverOptional : public SqlFilterFixture {
protected:
    void TearDown() override
    {
        SqlFilterFixture::TearDown();
        for (DDS_TypeCode *tc : owned_)
            tcDelete(tc);
    }
    static rt::TypePtr structure(const char *name, std::vector<rt::Member> members)
    {
        rt::TypePtr t = std::make_shared<rt::Type>();
        t->kind = rt::Kind::Struct;
        t->extensibility = 1;
        t->name = name;
        t->members = std::move(members);
        return t;
    }
    static rt::TypePtr primitive(DDS_TCKind kind)
    {
        rt::TypePtr t = std::make_shared<rt::Type>();
        t->primitive = kind;
        return t;
    }
    static rt::Member member(const char *name, rt::TypePtr type, int32_t id, bool optional)
    {
        rt::Member m;
        m.name = name;
        m.type = std::move(type);
        m.id = id;
        m.optional = optional;
        return m;
    }
    std::vector<DDS_TypeCode *> owned_;
};

TEST_F(SqlFilterPassedOverOptional, MemberAfterItIsAlignedFromTheInnerHeader)
{
    rt::TypePtr text = std::make_shared<rt::Type>();
    text->kind = rt::Kind::String;
    text->bound = 3;
    /* An absent optional text, then a char: its header ends 4 bytes past the outer body's start. */
    rt::TypePtr inner = structure("Inner", {member("t", text, 0, true), member("c", primitive(DDS_TK_CHAR), 1, false)});
    rt::Value innerValue;
    innerValue.present = {false, true};
    innerValue.items.resize(2);
    innerValue.items[1].bits = 'k';
    rt::TypePtr wrapper = structure("Wrapper", {member("o", inner, 0, true)});
    rt::Value wrapperValue;
    wrapperValue.present = {true};
    wrapperValue.items = {innerValue};
    rt::Value m1;
    m1.bits = 1262531164692070629ull;
    struct Shape {
        const char *name;
        rt::TypePtr type;
        rt::Value value;
    };
    rt::Value nested;
    nested.present = {true, true};
    nested.items = {wrapperValue, m1};
    rt::Value direct;
    direct.present = {true, true};
    direct.items = {innerValue, m1};
    const Shape shapes[] = {
        {"nested",
         structure("Nested", {member("w", wrapper, 0, false), member("m1", primitive(DDS_TK_LONGLONG), 1, false)}),
         nested},
        {"direct",
         structure("Direct", {member("o", inner, 0, true), member("m1", primitive(DDS_TK_LONGLONG), 1, false)}),
         direct},
    };
    const struct {
        const char *expression;
        bool passes;
    } cases[] = {{"m1 = 1262531164692070629L", true}, {"m1 = 1262531164692070628L", false}};
    for (const Shape &shape : shapes) {
        DDS_TypeCode *tc = rt::buildTypeCode(*shape.type);
        owned_.push_back(tc);
        for (const auto &c : cases) {
            void *program = nullptr;
            ASSERT_EQ(DDS_RETCODE_OK, compile(c.expression, {}, tc, &program)) << shape.name;
            for (bool xcdr2 : {false, true}) {
                for (bool little : {false, true}) {
                    std::vector<unsigned char> bytes =
                        rt::Encoder(xcdr2, little, false).sample(*shape.type, shape.value);
                    std::vector<char> copy(bytes.begin(), bytes.end());
                    QELCdrStream stream = CdrBytes::streamOver(copy);
                    EXPECT_EQ(c.passes, DDS_SqlFilter_evaluateOnSerialized(&qos_, program, &stream, &info_) != 0)
                        << shape.name << ": " << c.expression << " xcdr2 " << xcdr2 << " little " << little << "\n"
                        << rt::hex(bytes);
                }
            }
        }
    }
}

} // namespace
