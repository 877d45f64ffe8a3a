#include <gtest/gtest.h>

#include "DynamicData2TypePluginTestSupport.h"

namespace {

/*
 * A new sample of a union starts on its default discriminator, stored in the
 * discriminator's own width: written out it is the smallest label (no
 * default member here) and its branch's zero, for discriminators of every
 * width. union U switch (D) { case 3: long a; case 5: double b; }.
 */
struct DiscriminatorCase {
    const DDS_TypeCode *discriminator;
    bool nested; /* the union as the member of a final structure */
};

class PluginUnionDiscriminator : public DynamicData2PluginFixture,
                                 public ::testing::WithParamInterface<DiscriminatorCase> {};

TEST_P(PluginUnionDiscriminator, NewSampleIsWrittenWithTheSmallestLabel)
{
    DDS_TypeCode *u = keep(tcUnion("U", GetParam().discriminator));
    tcAddCase(u, "b", &DDS_g_tc_double, {5});
    tcAddCase(u, "a", &DDS_g_tc_long, {3});
    DDS_TypeCode_set_extensibility_kind(u, DDS_FINAL_EXTENSIBILITY, nullptr);
    if (GetParam().nested) {
        DDS_TypeCode *holder = keep(tcStruct("H", DDS_FINAL_EXTENSIBILITY));
        tcAdd(holder, "u", u);
        attach(holder);
    } else {
        attach(u);
    }
    DDS_DynamicData *sample = newSample();
    DDS_TCError ex = 0;
    DDS_UnsignedLong width = 0;
    DDS_TCKind kind = DDS_TypeCode_kind(GetParam().discriminator, &ex);
    ASSERT_EQ(DDS_TCKind_get_primitive_size(kind, &width), 0);
    /* XCDR2 little-endian: the discriminator 3 in its width, padding to 4, the long 0. */
    std::vector<unsigned char> expected = {0x00, 0x07, 0x00, 0x00, 0x03};
    expected.resize(4 + width, 0x00);
    expected.resize(4 + ((width + 3) & ~3u) + 4, 0x00);
    EXPECT_EQ(serialize(sample, QEL_CDR_ENCAPSULATION_ID_CDR2_LE), expected);
}

const DiscriminatorCase kCases[] = {{&DDS_g_tc_octet, false},  {&DDS_g_tc_char, false}, {&DDS_g_tc_short, false},
                                    {&DDS_g_tc_ushort, false}, {&DDS_g_tc_long, false}, {&DDS_g_tc_longlong, false},
                                    {&DDS_g_tc_octet, true},   {&DDS_g_tc_char, true},  {&DDS_g_tc_short, true},
                                    {&DDS_g_tc_ushort, true},  {&DDS_g_tc_long, true},  {&DDS_g_tc_longlong, true}};

INSTANTIATE_TEST_SUITE_P(Widths, PluginUnionDiscriminator, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DiscriminatorCase> &info) {
                             DDS_TCError ex = 0;
                             return std::string(info.param.nested ? "Nested" : "Top") +
                                    std::to_string((int)DDS_TypeCode_kind(info.param.discriminator, &ex));
                         });

} // namespace
