#include <gtest/gtest.h>

#include "DynamicData2TypePluginTestSupport.h"

namespace {

/*
 * The plug-in's copy of a sample: a received sample that keeps its
 * serialized form, stored in its own memory or referring to the caller's
 * buffer, copies into a sample that writes the same bytes.
 */
class PluginCopy : public DynamicData2PluginFixture {
protected:
    void SetUp() override
    {
        tc = keep(tcStruct("C"));
        tcAdd(tc, "id", &DDS_g_tc_long, DDS_TC_AUTO_MEMBER_ID, DDS_TYPECODE_KEY_MEMBER);
        DDS_TypeCode *str = tcString(QEL_CDR_TYPECODE_UNBOUNDED);
        tcAdd(tc, "name", str);
        tcDelete(str);
        DDS_DynamicDataTypeProperty property = dd2TypeProperty();
        property.keepSerialized = DDS_BOOLEAN_TRUE;
        attach(tc, property);
    }
    DDS_DynamicData *filled()
    {
        DDS_DynamicData *sample = newSample();
        EXPECT_EQ(setValue<int32_t>(sample->_dynamicData2, nullptr, 1, 77), DDS_RETCODE_OK);
        EXPECT_EQ(setString(sample->_dynamicData2, nullptr, 2, "copied"), DDS_RETCODE_OK);
        return sample;
    }
    void expectValues(DDS_DynamicData *sample)
    {
        int32_t id = 0;
        char name[16] = {};
        EXPECT_EQ(getValue(sample->_dynamicData2, nullptr, 1, DDS_TK_LONG, &id), DDS_RETCODE_OK);
        EXPECT_EQ(getString(sample->_dynamicData2, nullptr, 2, name, sizeof(name)), DDS_RETCODE_OK);
        EXPECT_EQ(id, 77);
        EXPECT_STREQ(name, "copied");
    }
    /* Received with the sample pointer on the stream's own buffer: the sample refers to those bytes. */
    DDS_DynamicData *receiveReferring(std::vector<unsigned char> &bytes)
    {
        QELCdrStream stream;
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, reinterpret_cast<char *>(bytes.data()), (int32_t)bytes.size());
        void *sample = bytes.data();
        const unsigned char keepMode = 0;
        if (!DDS_DynamicData2TypePlugin_deserialize(&defaults, &sample, nullptr, &stream, QEL_TRUE, QEL_TRUE,
                                                    const_cast<unsigned char *>(&keepMode)))
            return nullptr;
        return static_cast<DDS_DynamicData *>(sample);
    }

    DDS_TypeCode *tc = nullptr;
};

TEST_F(PluginCopy, PlainSampleCopiesItsValues)
{
    DDS_DynamicData *source = filled();
    DDS_DynamicData *copy = newSample();
    ASSERT_TRUE(DDS_DynamicDataTypePlugin_copy_sample(&defaults, copy, source));
    expectValues(copy);
    EXPECT_EQ(serialize(copy, QEL_CDR_ENCAPSULATION_ID_CDR2_LE), serialize(source, QEL_CDR_ENCAPSULATION_ID_CDR2_LE));
}

TEST_F(PluginCopy, KeptSampleInItsOwnMemoryCopiesItsBytes)
{
    std::vector<unsigned char> wire = serialize(filled(), QEL_CDR_ENCAPSULATION_ID_CDR_BE);
    ASSERT_FALSE(wire.empty());
    const unsigned char keepMode = 0;
    std::vector<unsigned char> input = wire;
    DDS_DynamicData *kept = receive(input, const_cast<unsigned char *>(&keepMode));
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(kept->_dynamicData2->_flags & DDS_DYNAMIC_DATA2_FLAG_SERIALIZED, 0u);
    DDS_DynamicData *copy = newSample();
    ASSERT_TRUE(DDS_DynamicDataTypePlugin_copy_sample(&defaults, copy, kept));
    giveBack(kept);
    std::fill(input.begin(), input.end(), 0);
    EXPECT_EQ(serialize(copy, QEL_CDR_ENCAPSULATION_ID_CDR_BE), wire);
    EXPECT_EQ(DDS_DynamicData2TypePlugin_get_serialized_sample_size(&defaults, QEL_TRUE, 0, 0, copy),
              (uint32_t)wire.size());
}

TEST_F(PluginCopy, KeptSampleReferringToTheCallersBufferCopiesItsBytes)
{
    std::vector<unsigned char> wire = serialize(filled(), QEL_CDR_ENCAPSULATION_ID_CDR_BE);
    ASSERT_FALSE(wire.empty());
    std::vector<unsigned char> input = wire;
    DDS_DynamicData *kept = receiveReferring(input);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(kept->_dynamicData2->_flags & DDS_DYNAMIC_DATA2_FLAG_LOANED_BUFFER, 0u);
    DDS_DynamicData *copy = newSample();
    ASSERT_TRUE(DDS_DynamicDataTypePlugin_copy_sample(&defaults, copy, kept));
    giveBack(kept);
    /* The caller's buffer is reused for the next message: the copy must not depend on it. */
    std::fill(input.begin(), input.end(), 0);
    EXPECT_EQ(serialize(copy, QEL_CDR_ENCAPSULATION_ID_CDR_BE), wire);
}

/* A member bound in another sample is copied into member by member: a kept form holds no members to copy. */
TEST_F(PluginCopy, KeptSampleIsRefusedByABoundMemberThatKeepsItsValues)
{
    DDS_TypeCode *holder = keep(tcStruct("H"));
    tcAdd(holder, "n", &DDS_g_tc_long);
    tcAdd(holder, "c", tc);
    const std::vector<unsigned char> wire = serialize(filled(), QEL_CDR_ENCAPSULATION_ID_CDR_LE);
    ASSERT_FALSE(wire.empty());
    for (bool referring : {false, true}) {
        SCOPED_TRACE(referring ? "referring to the caller's buffer" : "in its own memory");
        std::vector<unsigned char> input = wire;
        const unsigned char keepMode = 0;
        DDS_DynamicData *kept =
            referring ? receiveReferring(input) : receive(input, const_cast<unsigned char *>(&keepMode));
        ASSERT_NE(kept, nullptr);
        ASSERT_NE(kept->_dynamicData2->_flags & DDS_DYNAMIC_DATA2_FLAG_SERIALIZED, 0u);
        DDS_DynamicData2 *parent = make(holder);
        DDS_DynamicData2 *value = make(nullptr);
        ASSERT_NE(parent, nullptr);
        ASSERT_TRUE(bindByHand(parent, 2, value, false));
        ASSERT_EQ(setValue<int32_t>(value, nullptr, 1, 5), DDS_RETCODE_OK);
        ASSERT_EQ(setString(value, nullptr, 2, "bound"), DDS_RETCODE_OK);
        {
            DynamicDataCapture capture;
            EXPECT_EQ(DDS_DynamicData2_copy(value, kept->_dynamicData2), DDS_RETCODE_PRECONDITION_NOT_MET);
            EXPECT_TRUE(capture.contains("The sample holds its serialized form")) << capture.output();
        }
        EXPECT_NE(value->_flags & DDS_DYNAMIC_DATA2_FLAG_BOUND, 0u);
        int32_t id = 0;
        char name[16] = {};
        EXPECT_EQ(getValue(value, nullptr, 1, DDS_TK_LONG, &id), DDS_RETCODE_OK);
        EXPECT_EQ(getString(value, nullptr, 2, name, sizeof(name)), DDS_RETCODE_OK);
        EXPECT_EQ(id, 5);
        EXPECT_STREQ(name, "bound");
        ASSERT_EQ(DDS_DynamicData2_unbind_complex_member(parent, value), DDS_RETCODE_OK);
        EXPECT_EQ(serialize(kept, QEL_CDR_ENCAPSULATION_ID_CDR_LE), wire);
        giveBack(kept);
    }
}

} // namespace
