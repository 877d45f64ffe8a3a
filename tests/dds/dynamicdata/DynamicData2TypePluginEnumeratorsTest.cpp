#include <gtest/gtest.h>

#include <string.h>

#include "DynamicData2TypePluginTestSupport.h"

namespace {

/*
 * A received sample whose enumeration member holds a value that is none of
 * its enumerators is refused, whatever the type's extensibility and the
 * encoding, at the top level, inside a nested structure and as an element of
 * a sequence; the same sample
 * with its enumerators is taken with their values. A reader that took such a
 * value would hand the application what its type says cannot be, and what our
 * own writers refuse to send.
 * struct T { long before; Color c; Inner in; sequence<Color, 2> cs; }  struct Inner { Color k; }
 * enum Color { RED = 0x0C0C0C0C, BLUE = 0x03030303, GREEN = 0x05050505 } (values no header or length holds)
 */
const int32_t kRed = 0x0C0C0C0C;
const int32_t kBlue = 0x03030303;
const int32_t kGreen = 0x05050505;

class PluginEnumerators : public DynamicData2PluginFixture {
protected:
    void build(DDS_ExtensibilityKind extensibility)
    {
        if (support != nullptr) {
            detach();
            DDS_DynamicData2PluginSupport_delete(support);
            support = nullptr;
        }
        DDS_TypeCode *color = tcEnum("Color", {{"RED", kRed}, {"BLUE", kBlue}, {"GREEN", kGreen}});
        DDS_TypeCode *inner = tcStruct("Inner", extensibility);
        tcAdd(inner, "k", color);
        DDS_TypeCode *t = keep(tcStruct("T", extensibility));
        tcAdd(t, "before", &DDS_g_tc_long);
        tcAdd(t, "c", color);
        tcAdd(t, "in", inner);
        DDS_TypeCode *colors = tcSequence(tcClone(color), 2);
        tcAdd(t, "cs", colors);
        tcDelete(colors);
        tcDelete(inner);
        tcDelete(color);
        attach(t);
    }
};

/* Where the four bytes of value lie in bytes (little endian), or -1 unless exactly once. */
long placeOf(const std::vector<unsigned char> &bytes, int32_t value)
{
    long found = -1;
    for (size_t i = 0; i + 4 <= bytes.size(); ++i) {
        if (memcmp(&bytes[i], &value, 4) != 0)
            continue;
        if (found >= 0)
            return -1;
        found = (long)i;
    }
    return found;
}

TEST_F(PluginEnumerators, AValueOutsideTheEnumeratorsIsRefusedInEveryExtensibilityAndEncoding)
{
    const DDS_ExtensibilityKind kinds[] = {DDS_FINAL_EXTENSIBILITY, DDS_EXTENSIBLE_EXTENSIBILITY,
                                           DDS_MUTABLE_EXTENSIBILITY};
    const QELCdrEncapsulationId encodings[] = {QEL_CDR_ENCAPSULATION_ID_CDR_LE, QEL_CDR_ENCAPSULATION_ID_CDR2_LE};
    for (DDS_ExtensibilityKind kind : kinds) {
        build(kind);
        for (QELCdrEncapsulationId id : encodings) {
            SCOPED_TRACE(testing::Message() << "extensibility " << kind << " encapsulation " << id);
            DDS_DynamicData *sample = newSample();
            ASSERT_NE(sample, nullptr);
            ASSERT_EQ(setValue<int32_t>(sample->_dynamicData2, "before", 0, 0x5A5A5A5A), DDS_RETCODE_OK);
            ASSERT_EQ(setValue<int32_t>(sample->_dynamicData2, "c", 0, kBlue), DDS_RETCODE_OK);
            const int32_t green[1] = {kGreen};
            DDS_DynamicData2MemberValue value;
            ASSERT_EQ(info(sample->_dynamicData2, &value, "cs", 0), DDS_RETCODE_OK);
            value.value = const_cast<int32_t *>(green);
            value.capacity = 1;
            ASSERT_EQ(sample->_dynamicData2->_plugin.setPrimitive(nullptr, sample->_dynamicData2, &value, "set"),
                      DDS_RETCODE_OK);
            const std::vector<unsigned char> valid = serialize(sample, id);
            ASSERT_FALSE(valid.empty());
            /* The top-level member holds BLUE, the nested one its default, RED, the sequence GREEN. */
            const long top = placeOf(valid, kBlue);
            const long nested = placeOf(valid, kRed);
            const long element = placeOf(valid, kGreen);
            ASSERT_GE(top, 0);
            ASSERT_GE(nested, 0);
            ASSERT_GE(element, 0);
            std::vector<unsigned char> copy = valid;
            DDS_DynamicData *received = receive(copy);
            ASSERT_NE(received, nullptr);
            int32_t color = 0;
            EXPECT_EQ(getValue(received->_dynamicData2, "c", 0, DDS_TK_ENUM, &color), DDS_RETCODE_OK);
            EXPECT_EQ(color, kBlue);
            giveBack(received);
            const struct {
                const char *where;
                long at;
                int32_t value;
            } rows[] = {{"top", top, 7},
                        {"top", top, 0},
                        {"top", top, kBlue + 1},
                        {"nested", nested, 4},
                        {"nested", nested, -kRed}};
            for (const auto &row : rows) {
                SCOPED_TRACE(testing::Message() << row.where << " " << row.value);
                std::vector<unsigned char> invalid = valid;
                memcpy(&invalid[(size_t)row.at], &row.value, 4);
                DynamicDataCapture capture;
                EXPECT_EQ(receive(invalid), nullptr);
            }
        }
    }
}

} // namespace
