#include <gtest/gtest.h>

#include "DynamicData2TypePluginTestSupport.h"

namespace {

/*
 * Received samples whose members the sample layout keeps apart from the
 * sample's own block (a sequence whose elements are sequences, an optional
 * enumeration, an optional sequence) hold what the writer sent: written
 * again they give the bytes they came from, and the values read back
 * through the member slots.
 * final struct N { sequence<sequence<long,3>,3> qq; @optional Color c; @optional sequence<long,4> oq; }
 * enum Color { RED = 12, BLUE = 3 }
 */
class PluginNestedValues : public DynamicData2PluginFixture {
protected:
    void SetUp() override
    {
        DDS_TypeCode *n = keep(tcStruct("N", DDS_FINAL_EXTENSIBILITY));
        DDS_TypeCode *inner = tcSequence(tcClone(&DDS_g_tc_long), 3);
        DDS_TypeCode *outer = tcSequence(inner, 3);
        tcAdd(n, "qq", outer);
        tcDelete(outer);
        DDS_TypeCode *color = tcEnum("Color", {{"RED", 12}, {"BLUE", 3}});
        tcAdd(n, "c", color, DDS_TC_AUTO_MEMBER_ID, DDS_TYPECODE_OPTIONAL_MEMBER);
        tcDelete(color);
        DDS_TypeCode *longs = tcSequence(tcClone(&DDS_g_tc_long), 4);
        tcAdd(n, "oq", longs, DDS_TC_AUTO_MEMBER_ID, DDS_TYPECODE_OPTIONAL_MEMBER);
        tcDelete(longs);
        attach(n);
    }
    /* XCDR2 little-endian: the inner sequences given by their elements, the optional color (absent below 0),
     * the optional sequence (absent when oq is null). */
    static std::vector<unsigned char> message(std::vector<std::vector<int32_t>> qq, int32_t color,
                                              const std::vector<int32_t> *oq = nullptr)
    {
        std::vector<unsigned char> bytes = {0x00, 0x07, 0x00, 0x00};
        auto put32 = [&](uint32_t v) {
            while ((bytes.size() - 4) % 4 != 0)
                bytes.push_back(0);
            for (int b = 0; b < 4; ++b)
                bytes.push_back((unsigned char)(v >> (8 * b)));
        };
        put32((uint32_t)qq.size());
        for (const auto &q : qq) {
            put32((uint32_t)q.size());
            for (int32_t v : q)
                put32((uint32_t)v);
        }
        bytes.push_back(color >= 0 ? 1 : 0);
        if (color >= 0)
            put32((uint32_t)color);
        bytes.push_back(oq != nullptr ? 1 : 0);
        if (oq != nullptr) {
            put32((uint32_t)oq->size());
            for (int32_t v : *oq)
                put32((uint32_t)v);
        }
        return bytes;
    }
};

TEST_F(PluginNestedValues, SequencesOfSequencesAndOptionalMembersComeBackAsSent)
{
    const std::vector<int32_t> none, three = {-1, 0, 9};
    struct Case {
        std::vector<std::vector<int32_t>> qq;
        int32_t color;
        const std::vector<int32_t> *oq;
    };
    const Case cases[] = {
        {{{5}, {6, 7}}, 3, nullptr},
        {{{}, {1, 2, 3}, {4}}, -1, &three},
        {{}, 12, &none},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.qq.size());
        std::vector<unsigned char> wire = message(c.qq, c.color, c.oq);
        DDS_DynamicData *sample = receive(wire);
        ASSERT_NE(sample, nullptr);
        EXPECT_EQ(serialize(sample, QEL_CDR_ENCAPSULATION_ID_CDR2_LE), wire);
        int32_t color = -7;
        EXPECT_EQ(getValue(sample->_dynamicData2, "c", 0, DDS_TK_ENUM, &color),
                  c.color >= 0 ? DDS_RETCODE_OK : DDS_RETCODE_NO_DATA);
        if (c.color >= 0) {
            EXPECT_EQ(color, c.color);
        }
        DDS_DynamicData2MemberInfo info{};
        ASSERT_EQ(sample->_dynamicData2->_plugin.getMemberInfo(sample->_dynamicData2, &info, "oq", 0, nullptr),
                  DDS_RETCODE_OK);
        EXPECT_EQ(info.memberExists != 0, c.oq != nullptr);
        if (c.oq != nullptr) {
            EXPECT_EQ(info.elementCount, c.oq->size());
        }
        giveBack(sample);
    }
}

TEST_F(PluginNestedValues, OptionalEnumerationSetOnAWriterSampleIsSent)
{
    DDS_DynamicData *sample = newSample();
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(serialize(sample, QEL_CDR_ENCAPSULATION_ID_CDR2_LE), message({}, -1));
    ASSERT_EQ(setValue<int32_t>(sample->_dynamicData2, "c", 0, 12), DDS_RETCODE_OK);
    EXPECT_EQ(serialize(sample, QEL_CDR_ENCAPSULATION_ID_CDR2_LE), message({}, 12));
}

/* A wide text, held by reference as a text is, travels in both encodings. final struct T { wstring<8> w; octet after; } */
class PluginWideText : public DynamicData2PluginFixture {
protected:
    void SetUp() override
    {
        DDS_TypeCode *t = keep(tcStruct("T", DDS_FINAL_EXTENSIBILITY));
        DDS_TypeCode *wide = tcString(8, DDS_TK_WSTRING);
        tcAdd(t, "w", wide);
        tcDelete(wide);
        tcAdd(t, "after", &DDS_g_tc_octet);
        attach(t);
    }
};

TEST_F(PluginWideText, WideTextComesBackInBothEncodings)
{
    DDS_DynamicData *sample = newSample();
    ASSERT_NE(sample, nullptr);
    const char16_t text[] = u"w\u00e9de";
    DDS_DynamicData2MemberValue value;
    ASSERT_EQ(info(sample->_dynamicData2, &value, "w", 0), DDS_RETCODE_OK);
    value.value = const_cast<char16_t *>(text);
    value.length = sizeof(text);
    value.capacity = value.length;
    ASSERT_EQ(sample->_dynamicData2->_plugin.setPrimitive(nullptr, sample->_dynamicData2, &value, "set"),
              DDS_RETCODE_OK);
    ASSERT_EQ(setValue<uint8_t>(sample->_dynamicData2, "after", 0, 0x5A), DDS_RETCODE_OK);
    for (QELCdrEncapsulationId id : {QEL_CDR_ENCAPSULATION_ID_CDR_LE, QEL_CDR_ENCAPSULATION_ID_CDR2_BE}) {
        SCOPED_TRACE(id);
        std::vector<unsigned char> wire = serialize(sample, id);
        ASSERT_FALSE(wire.empty());
        DDS_DynamicData *received = receive(wire);
        ASSERT_NE(received, nullptr);
        EXPECT_EQ(serialize(received, id), wire);
        char16_t back[9];
        memset(back, 0xEE, sizeof(back));
        ASSERT_EQ(info(received->_dynamicData2, &value, "w", 0), DDS_RETCODE_OK);
        value.value = back;
        value.capacity = 9;
        ASSERT_EQ(received->_dynamicData2->_plugin.getPrimitive(nullptr, received->_dynamicData2, &value,
                                                                DDS_TK_WSTRING, DDS_BOOLEAN_FALSE, "get"),
                  DDS_RETCODE_OK);
        EXPECT_EQ(0, memcmp(back, text, sizeof(text)));
        uint8_t after = 0;
        ASSERT_EQ(getValue(received->_dynamicData2, "after", 0, DDS_TK_OCTET, &after), DDS_RETCODE_OK);
        EXPECT_EQ(after, 0x5A);
        giveBack(received);
    }
}

} // namespace
