#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "CdrBytes.h"
#include "SqlFilterFixture.h"
#include "dds/sqlfilter/SqlFilterTypeSupportSelectorsI.h"

/*
 * Serialized samples in the second encoding, little-endian. A mutable type
 * (PL_CDR2): a length ahead of the members, each behind a member header whose
 * length code says how long it is; members in any order, unknown ones passed
 * over. A final type: optional members behind a presence byte.
 */
namespace {

class MutableCdr2 {
public:
    MutableCdr2() : bytes_{0, 0x0b, 0, 0} { word(0); }

    /* A 4-byte member (length code 2) or an 8-byte one (3). */
    MutableCdr2 &int32(uint32_t id, int32_t value)
    {
        word(0x20000000u | id);
        return word((uint32_t)value);
    }
    MutableCdr2 &float64(uint32_t id, double value)
    {
        word(0x30000000u | id);
        uint64_t bits;
        memcpy(&bits, &value, 8);
        word((uint32_t)bits);
        return word((uint32_t)(bits >> 32));
    }
    /* A text behind length code 4 (a length word ahead) or 5 (the text's own length word counts). */
    MutableCdr2 &text(uint32_t id, const std::string &value, uint32_t lengthCode)
    {
        uint32_t own = (uint32_t)value.size() + 1;
        word((lengthCode << 28) | id);
        if (lengthCode == 4) {
            word(4 + own);
        }
        word(own);
        bytes_.insert(bytes_.end(), value.begin(), value.end());
        bytes_.push_back(0);
        while (bytes_.size() % 4 != 0) {
            bytes_.push_back(0);
        }
        return *this;
    }
    QELCdrStream stream()
    {
        uint32_t length = (uint32_t)bytes_.size() - 8;
        memcpy(&bytes_[4], &length, 4);
        return CdrBytes::streamOver(bytes_);
    }

private:
    MutableCdr2 &word(uint32_t value)
    {
        const char *p = reinterpret_cast<const char *>(&value);
        bytes_.insert(bytes_.end(), p, p + 4);
        return *this;
    }
    std::vector<char> bytes_;
};

class SqlFilterSecondEncoding : public SqlFilterFixture {};

TEST_F(SqlFilterSecondEncoding, MembersAreFoundByIdWhateverTheirOrder)
{
    DDS_TypeCode *type = types_.structure(
        "Cdr2Mutable", DDS_MUTABLE_EXTENSIBILITY,
        {{"a", &DDS_g_tc_long}, {"s", types_.string(16)}, {"d", &DDS_g_tc_double}, {"z", &DDS_g_tc_long}});
    ASSERT_NE(type, nullptr);
    struct Case {
        const char *what;
        std::function<void(MutableCdr2 &)> write;
        bool all;   /* a = 5 AND s = 'hi' AND d > 1.0 AND z = 7 */
        bool onlyZ; /* z = 7 */
    };
    const Case cases[] = {
        {"in order", [](MutableCdr2 &w) { w.int32(0, 5).text(1, "hi", 4).float64(2, 1.5).int32(3, 7); }, true, true},
        {"reversed", [](MutableCdr2 &w) { w.int32(3, 7).float64(2, 1.5).text(1, "hi", 5).int32(0, 5); }, true, true},
        {"an unknown member among them",
         [](MutableCdr2 &w) { w.int32(0, 5).text(40, "newer", 4).text(1, "hi", 4).float64(2, 1.5).int32(3, 7); }, true,
         true},
        {"z differs", [](MutableCdr2 &w) { w.int32(0, 5).text(1, "hi", 4).float64(2, 1.5).int32(3, 8); }, false, false},
        {"s differs", [](MutableCdr2 &w) { w.int32(0, 5).text(1, "ho", 5).float64(2, 1.5).int32(3, 7); }, false, true},
        {"z absent", [](MutableCdr2 &w) { w.int32(0, 5).text(1, "hi", 4).float64(2, 1.5); }, false, false},
    };
    for (bool whole : {false, true}) {
        const bool saved = DDS_SqlTypeSupport_g_wholeSampleReading;
        DDS_SqlTypeSupport_g_wholeSampleReading = whole;
        void *all = nullptr;
        void *onlyZ = nullptr;
        ASSERT_EQ(compile("a = 5 AND s = 'hi' AND d > 1.0 AND z = 7", {}, type, &all), DDS_RETCODE_OK);
        ASSERT_EQ(compile("z = 7", {}, type, &onlyZ), DDS_RETCODE_OK);
        for (const Case &c : cases) {
            MutableCdr2 first;
            c.write(first);
            QELCdrStream stream = first.stream();
            EXPECT_EQ(DDS_SqlFilter_evaluateOnSerialized(&qos_, all, &stream, &info_) != 0, c.all)
                << c.what << (whole ? " (whole sample)" : "");
            MutableCdr2 second;
            c.write(second);
            stream = second.stream();
            EXPECT_EQ(DDS_SqlFilter_evaluateOnSerialized(&qos_, onlyZ, &stream, &info_) != 0, c.onlyZ)
                << c.what << (whole ? " (whole sample)" : "");
        }
        DDS_SqlTypeSupport_g_wholeSampleReading = saved;
    }
}

} // namespace

namespace {

/* Optional members of a final type in the second encoding: a presence byte ahead of a present value. */
TEST_F(SqlFilterSecondEncoding, OptionalMembersOfAFinalTypeCarryAPresenceFlag)
{
    DDS_TypeCode *type =
        types_.structure("Cdr2Optional", DDS_FINAL_EXTENSIBILITY,
                         {{"a", &DDS_g_tc_long}, {"o", &DDS_g_tc_long, false, true}, {"z", &DDS_g_tc_long}});
    ASSERT_NE(type, nullptr);
    auto sample = [](bool present) {
        std::vector<char> bytes = {0, 7, 0, 0};
        auto word = [&bytes](int32_t v) {
            while (bytes.size() % 4 != 0) {
                bytes.push_back(0);
            }
            const char *p = reinterpret_cast<const char *>(&v);
            bytes.insert(bytes.end(), p, p + 4);
        };
        word(1);
        bytes.push_back(present ? 1 : 0);
        if (present) {
            word(3);
        }
        word(9);
        return bytes;
    };
    struct Case {
        const char *expression;
        bool present;
        bool absent;
    };
    const Case cases[] = {{"o = 3 AND z = 9", true, false},
                          {"z = 9 AND a = 1", true, true},
                          {"o = NULL", false, true},
                          {"o <> 3", false, false}};
    for (const Case &c : cases) {
        void *program = nullptr;
        ASSERT_EQ(compile(c.expression, {}, type, &program), DDS_RETCODE_OK) << c.expression;
        for (bool present : {true, false}) {
            std::vector<char> bytes = sample(present);
            QELCdrStream stream = CdrBytes::streamOver(bytes);
            EXPECT_EQ(DDS_SqlFilter_evaluateOnSerialized(&qos_, program, &stream, &info_) != 0,
                      present ? c.present : c.absent)
                << c.expression << (present ? " present" : " absent");
        }
    }
}

} // namespace
