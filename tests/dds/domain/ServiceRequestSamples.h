#ifndef QEL_TESTS_DDS_DOMAIN_SERVICEREQUESTSAMPLES_H
#define QEL_TESTS_DDS_DOMAIN_SERVICEREQUESTSAMPLES_H

#include <gtest/gtest.h>

#include "dds/domain/DataReader.h"
#include "dds/qos/GenericMessage.h"

/* The samples a service-request reader holds, any state; read, or taken when asked. */
inline int ServiceRequestSamples_count(DDS_DataReader *reader, bool take = false)
{
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    int total = 0;
    DDS_InstanceHandle_t previous = DDS_HANDLE_NIL;
    DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
    void **samples = nullptr;
    DDS_Long length = 0;
    while (DDS_DataReader_read_or_take_next_instance_untypedI(
               reader, &isLoan, &samples, &length, &infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr,
               (DDS_Long)sizeof(DDS_ServiceRequest), DDS_LENGTH_UNLIMITED, &previous, DDS_ANY_STATE_MASK,
               DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, take ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE) == DDS_RETCODE_OK) {
        total += length;
        previous = DDS_SampleInfoSeq_get_reference(&infos, 0)->instance_handle;
        EXPECT_EQ(DDS_DataReader_return_loan_untypedI(reader, samples, length, &infos), DDS_RETCODE_OK);
    }
    DDS_SampleInfoSeq_finalize(&infos);
    return total;
}

#endif
