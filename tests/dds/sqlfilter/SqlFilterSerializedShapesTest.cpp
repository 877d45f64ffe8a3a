#include "CdrBytes.h"
#include "SqlFilterFixture.h"
#include "dds/sqlfilter/SqlFilterTypeSupportSelectorsI.h"

/*
 * Serialized samples of shapes a remote type may legally take: a value type
 * that extends another, unions selected by discriminators of every width.
 */
namespace {

class SqlFilterSerializedShapes : public SqlFilterFixture {
protected:
    struct Case {
        const char *expression;
        bool passes;
    };
    void expectAll(DDS_TypeCode *type, CdrBytes &bytes, std::initializer_list<Case> cases, const char *what)
    {
        for (bool all : {false, true}) {
            const bool savedAll = DDS_SqlTypeSupport_g_deserializeAll;
            DDS_SqlTypeSupport_g_deserializeAll = all;
            for (const Case &c : cases) {
                void *program = nullptr;
                ASSERT_EQ(compile(c.expression, {}, type, &program), DDS_RETCODE_OK) << c.expression;
                QELCdrStream stream = bytes.stream();
                EXPECT_EQ(DDS_SqlFilter_evaluateOnSerialized(&qos_, program, &stream, &info_) != 0, c.passes)
                    << what << ": " << c.expression << " all " << all;
            }
            DDS_SqlTypeSupport_g_deserializeAll = savedAll;
        }
    }
};

TEST_F(SqlFilterSerializedShapes, DerivedValueTypeReadsItsBaseMembersFirst)
{
    DDS_TypeCode *base = types_.value("Base", nullptr, {{"a", &DDS_g_tc_long}, {"t", types_.string(8)}});
    DDS_TypeCode *derived = types_.value("Derived", base, {{"b", &DDS_g_tc_double}, {"c", &DDS_g_tc_long}});
    DDS_TypeCode *holder = types_.structure("Holder", {{"v", derived}, {"z", &DDS_g_tc_long}});
    CdrBytes bytes;
    bytes.int32(1).text("base").float64(2.5).int32(3).int32(4);
    expectAll(holder, bytes,
              {{"v.a = 1", true},
               {"v.t = 'base'", true},
               {"v.b = 2.5", true},
               {"v.c = 3 AND z = 4", true},
               {"v.c = 4", false},
               {"z = 3", false}},
              "derived");
}

TEST_F(SqlFilterSerializedShapes, DiscriminatorsOfEveryWidthSelectTheirBranch)
{
    struct Width {
        const char *name;
        DDS_TypeCode *discriminator;
        void (*write)(CdrBytes &, int32_t);
    };
    DDS_TypeCode *colors = types_.enumeration("Shade", {"LIGHT", "DARK", "DEEP"});
    const Width widths[] = {
        {"short", &DDS_g_tc_short, [](CdrBytes &b, int32_t v) { b.int16((int16_t)v); }},
        {"octet", &DDS_g_tc_octet, [](CdrBytes &b, int32_t v) { b.octet((uint8_t)v); }},
        {"char", &DDS_g_tc_char, [](CdrBytes &b, int32_t v) { b.octet((uint8_t)v); }},
        {"enum", colors, [](CdrBytes &b, int32_t v) { b.int32(v); }},
        {"long long", &DDS_g_tc_longlong, [](CdrBytes &b, int32_t v) { b.int64(v); }},
        {"unsigned long long", &DDS_g_tc_ulonglong, [](CdrBytes &b, int32_t v) { b.int64(v); }},
    };
    for (const Width &w : widths) {
        DDS_TypeCode *choice =
            types_.unionType((std::string("Choice_") + w.name).c_str(), w.discriminator,
                             {{"x", &DDS_g_tc_long, false, false, 1}, {"y", &DDS_g_tc_double, false, false, 2}});
        ASSERT_NE(choice, nullptr) << w.name;
        DDS_TypeCode *holder =
            types_.structure((std::string("WithChoice_") + w.name).c_str(), {{"u", choice}, {"z", &DDS_g_tc_long}});
        CdrBytes first;
        w.write(first, 1);
        first.int32(11).int32(5);
        expectAll(holder, first, {{"u.x = 11 AND z = 5", true}, {"u.y = 0", false}, {"u.x = 12", false}}, w.name);
        CdrBytes second;
        w.write(second, 2);
        second.float64(1.5).int32(6);
        expectAll(holder, second, {{"u.y = 1.5 AND z = 6", true}, {"u.x = 0", false}, {"u.x <> 0", false}}, w.name);
        CdrBytes neither;
        w.write(neither, 0);
        neither.int32(7);
        expectAll(holder, neither, {{"z = 7", true}, {"u.x = 0", false}, {"u.y = 0", false}}, w.name);
    }
}

} // namespace
