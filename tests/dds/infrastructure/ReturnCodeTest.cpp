#include <gtest/gtest.h>

#include "dds/infrastructure/ReturnCode.h"

namespace {

struct Mapping {
    DDS_Long presentation;
    DDS_ReturnCode_t expected;
};

TEST(ReturnCodeFromPresentation, MapsEveryReason)
{
    const Mapping cases[] = {
        {0x20D1000, DDS_RETCODE_OK},
        {0x20D1001, DDS_RETCODE_ERROR},
        {0x20D1002, DDS_RETCODE_UNSUPPORTED},
        {0x20D1003, DDS_RETCODE_OUT_OF_RESOURCES},
        {0x20D1004, DDS_RETCODE_NOT_ENABLED},
        {0x20D1005, DDS_RETCODE_IMMUTABLE_POLICY},
        {0x20D1006, DDS_RETCODE_INCONSISTENT_POLICY},
        {0x20D1007, DDS_RETCODE_PRECONDITION_NOT_MET},
        {0x20D1008, DDS_RETCODE_ERROR},
        {0x20D1009, DDS_RETCODE_BAD_PARAMETER},
        {0x20D100A, DDS_RETCODE_TIMEOUT},
        {0x20D100B, DDS_RETCODE_ERROR},
        {0x20D100C, DDS_RETCODE_PRECONDITION_NOT_MET},
        {0x20D100D, DDS_RETCODE_BAD_PARAMETER},
        {0x20D100E, DDS_RETCODE_PRECONDITION_NOT_MET},
        {0x20D1012, DDS_RETCODE_PRECONDITION_NOT_MET},
        {0x20D1013, DDS_RETCODE_ERROR},
        {0x20D1014, DDS_RETCODE_PRECONDITION_NOT_MET},
        {0x20D1015, DDS_RETCODE_ERROR},
        {0x20D1016, DDS_RETCODE_PRECONDITION_NOT_MET},
        {0x20D1017, DDS_RETCODE_ERROR},
        {0x20D1018, DDS_RETCODE_ERROR},
        {0x20D1019, DDS_RETCODE_ERROR},
        {0, DDS_RETCODE_ERROR},
    };
    for (const Mapping &c : cases) {
        EXPECT_EQ(DDS_ReturnCode_from_presentation_retcode(c.presentation), c.expected) << std::hex << c.presentation;
    }
}

} // namespace
