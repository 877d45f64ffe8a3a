#include <string>
#include <vector>

#include "../typecode/RandomTypes.h"
#include "CdrBytes.h"
#include "SqlFilterFixture.h"
#include "dds/sqlfilter/SqlFilterTypeSupportSelectorsI.h"

/*
 * A union member has a value only while its label is the discriminator's,
 * the default member only while no label is, whatever the discriminator's
 * kind and however large or negative its labels: for each kind, a union
 * with two labelled members and a default one, final and mutable, serialized
 * in both encodings and byte orders, selects as written, and _d compares
 * with the labels as the discriminator's kind reads them.
 */
namespace sql_filter_union_discriminator_test {
namespace {

namespace rt = randomtypes;

struct DiscriminatorCase {
    DDS_TCKind kind;
    int32_t first;  /* label of a */
    int32_t second; /* label of b */
    const char *firstText;
    const char *secondText;
    bool hasDefault; /* a boolean has no value left for a default member */
};

const DiscriminatorCase CASES[] = {
    {DDS_TK_SHORT, -1, 32767, "-1", "32767", true},
    {DDS_TK_USHORT, 65535, 0, "65535", "0", true},
    {DDS_TK_LONG, INT32_MIN, -1, "-2147483648", "-1", true},
    {DDS_TK_ULONG, -1, 5, "4294967295", "5", true},
    {DDS_TK_OCTET, 255, 0, "255", "0", true},
    {DDS_TK_CHAR, 'a', 'z', "'a'", "'z'", true},
    {DDS_TK_CHAR, -23, 'z', "'\xe9'", "'z'", true},
    {DDS_TK_BOOLEAN, 1, 0, "TRUE", "FALSE", false},
    {DDS_TK_LONGLONG, -1, 7, "-1", "7", true},
};

rt::TypePtr primitive(DDS_TCKind kind)
{
    rt::TypePtr t = std::make_shared<rt::Type>();
    t->primitive = kind;
    return t;
}

class SqlFilterUnionDiscriminator : public SqlFilterFixture {
protected:
    bool passesOn(void *program, const rt::Type &type, const rt::Value &value, bool xcdr2, bool little)
    {
        std::vector<unsigned char> bytes = rt::Encoder(xcdr2, little, false).sample(type, value);
        std::vector<char> copy(bytes.begin(), bytes.end());
        QELCdrStream stream = CdrBytes::streamOver(copy);
        return DDS_SqlFilter_evaluateOnSerialized(&qos_, program, &stream, &info_) != 0;
    }
};

TEST_F(SqlFilterUnionDiscriminator, EachMemberHasAValueOnlyWhileSelected)
{
    for (const DiscriminatorCase &c : CASES) {
        for (int extensibility : {0, 2}) {
            rt::TypePtr choice = std::make_shared<rt::Type>();
            choice->kind = rt::Kind::Union;
            choice->name = "Choice";
            choice->primitive = c.kind;
            choice->extensibility = extensibility;
            const char *const names[] = {"a", "b", "c"};
            for (int i = 0; i < (c.hasDefault ? 3 : 2); ++i) {
                rt::Member m;
                m.name = names[i];
                m.type = primitive(DDS_TK_LONG);
                if (i < 2) {
                    m.labels = {i == 0 ? c.first : c.second};
                }
                choice->members.push_back(m);
            }
            choice->defaultCase = c.hasDefault ? 2 : -1;
            rt::Type outer;
            outer.kind = rt::Kind::Struct;
            outer.name = "Holder";
            rt::Member u;
            u.name = "u";
            u.type = choice;
            outer.members = {u};
            DDS_TypeCode *type = rt::buildTypeCode(outer);
            ASSERT_NE(type, nullptr);
            for (int selected = 0; selected < (c.hasDefault ? 3 : 2); ++selected) {
                /* 77 is no label of any kind here: it selects the default member. */
                const int32_t label = selected == 0 ? c.first : (selected == 1 ? c.second : 77);
                rt::Value member;
                member.bits = (uint64_t)(10 + selected);
                rt::Value union_;
                union_.selected = selected;
                union_.bits = c.kind == DDS_TK_LONGLONG ? (uint64_t)(int64_t)label
                                                        : rt::ValueGenerator::discriminatorBits(*choice, label);
                union_.items = {member};
                rt::Value holder;
                holder.items = {union_};
                holder.present = {true};
                struct Expectation {
                    std::string expression;
                    bool passes;
                };
                std::vector<Expectation> expectations = {
                    {"u.a = 10", selected == 0},
                    {"u.b = 11", selected == 1},
                    {"NOT (u.a = 99)", selected == 0},
                    {std::string("u._d = ") + c.firstText, selected == 0},
                    {std::string("u._d = ") + c.secondText, selected == 1},
                };
                if (c.hasDefault) {
                    expectations.push_back({"u.c = 12", selected == 2});
                    expectations.push_back({"u.c <> 12", false});
                }
                for (const Expectation &e : expectations) {
                    SqlFilterLogCapture capture;
                    void *program = nullptr;
                    ASSERT_EQ(compile(e.expression.c_str(), {}, type, &program), DDS_RETCODE_OK) << e.expression << "\n"
                                                                                                 << capture.output();
                    for (bool xcdr2 : {false, true}) {
                        for (bool little : {false, true}) {
                            EXPECT_EQ(passesOn(program, outer, holder, xcdr2, little), e.passes)
                                << e.expression << ": discriminator kind " << (int)c.kind << " label " << label
                                << (extensibility == 2 ? ", mutable" : ", final") << ", XCDR" << (xcdr2 ? 2 : 1)
                                << (little ? " little-endian" : " big-endian");
                        }
                    }
                    DDS_SqlFilter_finalize(&qos_, program);
                    programs_.pop_back();
                }
            }
            tcDelete(type);
        }
    }
}

/*
 * A member with several labels is selected by each of them, on the
 * interpreter path and on the plug-in path (first encoding only there): a
 * label of the member's list other than the first must not fall to the
 * default member.
 */
TEST_F(SqlFilterUnionDiscriminator, MemberWithSeveralLabelsIsSelectedByEach)
{
    rt::TypePtr choice = std::make_shared<rt::Type>();
    choice->kind = rt::Kind::Union;
    choice->name = "Several";
    choice->primitive = DDS_TK_LONG;
    const char *const names[] = {"a", "b", "c"};
    const std::vector<int32_t> labels[] = {{4, -3, 1}, {2}, {}};
    for (int i = 0; i < 3; ++i) {
        rt::Member m;
        m.name = names[i];
        m.type = primitive(DDS_TK_LONG);
        m.labels = labels[i];
        choice->members.push_back(m);
    }
    choice->defaultCase = 2;
    rt::Type outer;
    outer.kind = rt::Kind::Struct;
    outer.name = "SeveralHolder";
    rt::Member u;
    u.name = "u";
    u.type = choice;
    rt::Member z;
    z.name = "z";
    z.type = primitive(DDS_TK_LONG);
    z.id = 1;
    outer.members = {u, z};
    DDS_TypeCode *type = rt::buildTypeCode(outer);
    ASSERT_NE(type, nullptr);
    struct Case {
        int32_t label;
        int selected;
    };
    const Case cases[] = {{4, 0}, {-3, 0}, {1, 0}, {2, 1}, {3, 2}, {0, 2}};
    const bool savedPlugin = DDS_SqlTypeSupport_g_pluginDeserialization;
    for (bool plugin : {false, true}) {
        DDS_SqlTypeSupport_g_pluginDeserialization = plugin;
        for (const Case &c : cases) {
            rt::Value member;
            member.bits = (uint64_t)(10 + c.selected);
            rt::Value union_;
            union_.selected = c.selected;
            union_.bits = rt::ValueGenerator::discriminatorBits(*choice, c.label);
            union_.items = {member};
            rt::Value last;
            last.bits = 5;
            rt::Value holder;
            holder.items = {union_, last};
            holder.present = {true, true};
            const std::string expressions[] = {"u.a = 10", "u.b = 11", "u.c = 12"};
            for (int e = 0; e < 3; ++e) {
                std::string expression = expressions[e] + " AND z = 5";
                void *program = nullptr;
                SqlFilterLogCapture capture;
                ASSERT_EQ(compile(expression.c_str(), {}, type, &program), DDS_RETCODE_OK) << expression << "\n"
                                                                                           << capture.output();
                for (bool xcdr2 : {false, true}) {
                    if (plugin && xcdr2) {
                        continue;
                    }
                    EXPECT_EQ(passesOn(program, outer, holder, xcdr2, true), e == c.selected)
                        << expression << ": label " << c.label << (plugin ? ", plug-in path" : "") << ", XCDR"
                        << (xcdr2 ? 2 : 1);
                }
                DDS_SqlFilter_finalize(&qos_, program);
                programs_.pop_back();
            }
        }
    }
    DDS_SqlTypeSupport_g_pluginDeserialization = savedPlugin;
    tcDelete(type);
}

} // namespace
} // namespace sql_filter_union_discriminator_test
