#include "dds/infrastructure/ReturnCode.h"

struct DDS_ReturnCodeMapping {
    DDS_Long presentationCode;
    DDS_ReturnCode_t code;
};

/* Reasons not listed map to ERROR. */
static const DDS_ReturnCodeMapping DDS_RETURN_CODE_MAPPINGS[] = {
    {0x20D1000, DDS_RETCODE_OK},
    {0x20D1002, DDS_RETCODE_UNSUPPORTED},
    {0x20D1003, DDS_RETCODE_OUT_OF_RESOURCES},
    {0x20D1004, DDS_RETCODE_NOT_ENABLED},
    {0x20D1005, DDS_RETCODE_IMMUTABLE_POLICY},
    {0x20D1006, DDS_RETCODE_INCONSISTENT_POLICY},
    {0x20D1007, DDS_RETCODE_PRECONDITION_NOT_MET},
    {0x20D1009, DDS_RETCODE_BAD_PARAMETER},
    {0x20D100A, DDS_RETCODE_TIMEOUT},
    {0x20D100C, DDS_RETCODE_PRECONDITION_NOT_MET},
    {0x20D100D, DDS_RETCODE_BAD_PARAMETER},
    {0x20D100E, DDS_RETCODE_PRECONDITION_NOT_MET},
    {0x20D100F, DDS_RETCODE_PRECONDITION_NOT_MET},
    {0x20D1010, DDS_RETCODE_PRECONDITION_NOT_MET},
    {0x20D1011, DDS_RETCODE_PRECONDITION_NOT_MET},
    {0x20D1012, DDS_RETCODE_PRECONDITION_NOT_MET},
    {0x20D1014, DDS_RETCODE_PRECONDITION_NOT_MET},
    {0x20D1016, DDS_RETCODE_PRECONDITION_NOT_MET},
};

DDS_ReturnCode_t DDS_ReturnCode_from_presentation_retcode(DDS_Long presentationCode)
{
    for (const DDS_ReturnCodeMapping &mapping : DDS_RETURN_CODE_MAPPINGS) {
        if (mapping.presentationCode == presentationCode) {
            return mapping.code;
        }
    }
    return DDS_RETCODE_ERROR;
}
