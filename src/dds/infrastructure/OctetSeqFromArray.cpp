#include "dds/infrastructure/DDSLogMessages.h"
#include "dds/infrastructure/Sequence.h"
#include "log/CommonMessages.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_SEQUENCE);

DDS_Boolean DDS_OctetSeq_from_array(DDS_OctetSeq *self, const DDS_Octet *array, DDS_Long length)
{
    /* The array is lent to a temporary sequence only to be read by the copy. */
    DDS_OctetSeq lent = DDS_SEQUENCE_INITIALIZER;
    if (!DDS_OctetSeq_loan_contiguous(&lent, const_cast<DDS_Octet *>(array), length, length)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "loan contiguous array");
        return DDS_BOOLEAN_FALSE;
    }
    if (DDS_OctetSeq_copy(self, &lent) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "copy array sequence");
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_OctetSeq_unloan(&lent)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "unloan contiguous array");
    }
    return DDS_BOOLEAN_TRUE;
}
