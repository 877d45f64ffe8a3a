#ifndef QEL_TESTS_SUPPORT_LOANEDSAMPLES_H
#define QEL_TESTS_SUPPORT_LOANEDSAMPLES_H

#include "dds/domain/DataReader.h"
#include "dds/domain/SampleInfo.h"

/*
 * One read or take, on loan, of everything a reader holds in the sample states given (any unless told): each sample
 * (null for one without data) is handed to each with its information, then the loan goes back. Sample is the
 * type's record, which sizes the loan. False, and nothing handed over, when the read or take failed or found
 * nothing.
 */
template <typename Sample, typename Each>
bool LoanedSamples_readOrTake(DDS_DataReader *reader, bool take, Each each,
                              DDS_UnsignedLong sampleStates = DDS_ANY_STATE_MASK)
{
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
    void **received = nullptr;
    DDS_Long count = 0;
    if (DDS_DataReader_read_or_take_untypedI(reader, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE,
                                             nullptr, sizeof(Sample), -1, sampleStates, DDS_ANY_STATE_MASK,
                                             DDS_ANY_STATE_MASK,
                                             take ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE) != DDS_RETCODE_OK)
        return false;
    for (DDS_Long i = 0; i < count; ++i) {
        const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(&infos, i);
        each(info->valid_data ? static_cast<const Sample *>(received[i]) : nullptr, *info);
    }
    DDS_DataReader_return_loan_untypedI(reader, received, count, &infos);
    return true;
}

#endif
