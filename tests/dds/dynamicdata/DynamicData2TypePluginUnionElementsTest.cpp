#include <gtest/gtest.h>

#include "DynamicData2TypePluginTestSupport.h"

namespace {

/*
 * Received samples with a sequence of unions: every element is made with its
 * union's default branch and then takes the branch its discriminator selects;
 * written again the sample gives the bytes it came from. A sample reused for
 * another message changes branches element by element.
 * struct Holder { long id; sequence<Choice, 4> items; }
 * union Choice switch (long) { case 1: long a; case 2: string s; }.
 */
class PluginUnionElements : public DynamicData2PluginFixture {
protected:
    void SetUp() override
    {
        DDS_TypeCode *choice = tcUnion("Choice", &DDS_g_tc_long);
        tcAddCase(choice, "a", &DDS_g_tc_long, {1});
        DDS_TypeCode *str = tcString(QEL_CDR_TYPECODE_UNBOUNDED);
        tcAddCase(choice, "s", str, {2});
        tcDelete(str);
        DDS_TypeCode_set_extensibility_kind(choice, DDS_FINAL_EXTENSIBILITY, nullptr);
        DDS_TypeCode *holder = keep(tcStruct("Holder", DDS_FINAL_EXTENSIBILITY));
        tcAdd(holder, "id", &DDS_g_tc_long);
        DDS_TypeCode *items = tcSequence(choice, 4);
        tcAdd(holder, "items", items);
        tcDelete(items);
        attach(holder);
    }
    /* XCDR2 little-endian: header, id, count, then each element's discriminator and branch. */
    static std::vector<unsigned char> message(std::initializer_list<std::vector<unsigned char>> elements)
    {
        std::vector<unsigned char> bytes = {
            0x00, 0x07, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, (unsigned char)elements.size(), 0x00, 0x00, 0x00};
        for (const std::vector<unsigned char> &e : elements) {
            while ((bytes.size() - 4) % 4 != 0)
                bytes.push_back(0);
            bytes.insert(bytes.end(), e.begin(), e.end());
        }
        return bytes;
    }
    void roundTrip(DDS_DynamicData *sample, std::vector<unsigned char> wire)
    {
        QELCdrStream stream;
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, reinterpret_cast<char *>(wire.data()), (int32_t)wire.size());
        void *target = sample;
        DynamicDataCapture cap;
        ASSERT_TRUE(
            DDS_DynamicData2TypePlugin_deserialize(&defaults, &target, nullptr, &stream, QEL_TRUE, QEL_TRUE, nullptr))
            << cap.output();
        EXPECT_EQ(serialize(sample, QEL_CDR_ENCAPSULATION_ID_CDR2_LE), wire) << cap.output();
    }
};

const std::vector<unsigned char> kText = {0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 'h', 'i', 0x00};
const std::vector<unsigned char> kNumber = {0x01, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00};
const std::vector<unsigned char> kNoBranch = {0x03, 0x00, 0x00, 0x00};
const std::vector<unsigned char> kLongText = {0x02, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x00, 'a', 'b',
                                              'c',  'd',  'e',  'f',  'g',  'h',  'i',  'j',  'k', 0x00};

TEST_F(PluginUnionElements, ReceivedElementsComeBackAsSent)
{
    std::vector<unsigned char> wire = message({kText, kNumber, kNoBranch});
    DDS_DynamicData *received = receive(wire);
    ASSERT_NE(received, nullptr);
    EXPECT_EQ(serialize(received, QEL_CDR_ENCAPSULATION_ID_CDR2_LE), message({kText, kNumber, kNoBranch}));
    giveBack(received);
}

TEST_F(PluginUnionElements, ReusedSampleChangesBranches)
{
    std::vector<unsigned char> first = message({kText, kNumber});
    DDS_DynamicData *sample = receive(first);
    ASSERT_NE(sample, nullptr);
    roundTrip(sample, message({kNumber, kLongText, kText}));
    roundTrip(sample, message({kLongText}));
    roundTrip(sample, message({}));
    giveBack(sample);
}

} // namespace
