#include "CdrBytes.h"
#include "SqlFilterFixture.h"
#include "dds/sqlfilter/SqlFilterTypeSupportSelectorsI.h"

/*
 * Paths long enough that their walk outgrows the symbol's first step array:
 * a sequence check, a load and an offset for every level of nested sequences.
 */
namespace {

class SqlFilterDeepPath : public SqlFilterFixture {
protected:
    bool passesSerialized(const char *expression, DDS_TypeCode *type, CdrBytes &bytes)
    {
        void *program = nullptr;
        EXPECT_EQ(compile(expression, {}, type, &program), DDS_RETCODE_OK) << expression;
        if (program == nullptr) {
            return false;
        }
        QELCdrStream stream = bytes.stream();
        return DDS_SqlFilter_evaluateOnSerialized(&qos_, program, &stream, &info_) != 0;
    }
};

TEST_F(SqlFilterDeepPath, NestedSequencesReachTheInnermostElement)
{
    DDS_TypeCode *leaf = types_.structure("Leaf", {{"v", &DDS_g_tc_long}});
    DDS_TypeCode *level3 = types_.structure("Level3", {{"s", types_.sequence(leaf, 2)}});
    DDS_TypeCode *level2 = types_.structure("Level2", {{"s", types_.sequence(level3, 2)}});
    DDS_TypeCode *level1 = types_.structure("Level1", {{"s", types_.sequence(level2, 2)}});
    DDS_TypeCode *top = types_.structure("Top", {{"s", types_.sequence(level1, 2)}, {"z", &DDS_g_tc_long}});
    /* s[0] is empty; s[1].s[0].s = {empty, {v = 7}}. */
    CdrBytes bytes;
    bytes.int32(2).int32(0);
    bytes.int32(1).int32(2).int32(0).int32(1).int32(7);
    bytes.int32(5);
    struct Case {
        const char *expression;
        bool passes;
    };
    const Case cases[] = {{"s[1].s[0].s[1].s[0].v = 7", true},
                          {"s[1].s[0].s[1].s[0].v = 8", false},
                          {"s[1].s[0].s[1].s[0].v = 7 AND z = 5", true},
                          /* Beyond a current length: no value, so neither = nor <> holds. */
                          {"s[1].s[0].s[0].s[0].v = 7", false},
                          {"s[1].s[0].s[0].s[0].v <> 7", false},
                          {"s[0].s[0].s[1].s[0].v = 7", false},
                          {"s[1].s[0].s[1].s[1].v = 0", false}};
    for (bool all : {false, true}) {
        const bool savedAll = DDS_SqlTypeSupport_g_deserializeAll;
        DDS_SqlTypeSupport_g_deserializeAll = all;
        for (const Case &c : cases) {
            EXPECT_EQ(passesSerialized(c.expression, top, bytes), c.passes) << c.expression << " all " << all;
        }
        DDS_SqlTypeSupport_g_deserializeAll = savedAll;
    }
}

} // namespace
