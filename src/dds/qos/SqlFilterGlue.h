#ifndef QEL_DDS_QOS_SQLFILTERGLUE_H
#define QEL_DDS_QOS_SQLFILTERGLUE_H

#include "dds/infrastructure/Sequence.h"
#include "dds/infrastructure/Types.h"
#include "dds/qos/ParticipantGlue.h"

/*
 * The SQL and priority filters that compile and evaluate channel filter
 * expressions. Like the participant services they are weak references: a
 * program without the filter layer links, and compiling a channel there is
 * a compilation failure.
 */
struct DDS_SqlFilterGeneratorQos;

/* The SQL filter's static default settings. */
extern const DDS_SqlFilterGeneratorQos DDS_SQLFILTER_GENERATOR_QOS_DEFAULT QEL_WEAK_SERVICE;

/* Error code: 0 or below is success; the compiled filter is null on failure. */
DDS_Long DDS_SqlFilter_compile_with_mode(const DDS_SqlFilterGeneratorQos *settings, void **compiledFilter,
                                         const char *expression, const DDS_StringSeq *parameters,
                                         DDS_TypeCode *typeCode, DDS_Long reserved1, DDS_Long reserved2)
    QEL_WEAK_SERVICE;
void *DDS_SqlFilter_get_filter_info(const DDS_SqlFilterGeneratorQos *settings, void *compiledFilter) QEL_WEAK_SERVICE;
DDS_Boolean DDS_SqlFilter_evaluate(void *filterData, void *compiledFilter, const void *sample, const void *metaData)
    QEL_WEAK_SERVICE;
DDS_Boolean DDS_SqlFilter_evaluateOnSerialized(void *filterData, void *compiledFilter, const void *stream,
                                               const void *metaData) QEL_WEAK_SERVICE;
void DDS_SqlFilter_finalize(void *filterData, void *compiledFilter) QEL_WEAK_SERVICE;

DDS_Long DDS_PriFilter_compile(const DDS_SqlFilterGeneratorQos *settings, void **compiledFilter,
                               const char *expression, const DDS_StringSeq *parameters, DDS_TypeCode *typeCode,
                               DDS_Long reserved1, DDS_Long reserved2) QEL_WEAK_SERVICE;
DDS_Boolean DDS_PriFilter_evaluate(void *filterData, void *compiledFilter, const void *sample, const void *metaData)
    QEL_WEAK_SERVICE;
void DDS_PriFilter_finalize(void *filterData, void *compiledFilter) QEL_WEAK_SERVICE;

#endif
