#ifndef QEL_DDS_QOS_SQLFILTERGLUE_H
#define QEL_DDS_QOS_SQLFILTERGLUE_H

#include "dds/infrastructure/Sequence.h"
#include "dds/infrastructure/Types.h"
#include "dds/qos/ParticipantGlue.h"

/*
 * The SQL and priority filters that compile and evaluate channel filter
 * expressions. The filter layer lies above the policies and registers this
 * table when it starts; until then compiling a channel is a compilation
 * failure. The operations have the signatures of the content-filter slots
 * (filter data first).
 */
struct DDS_SqlFilterGeneratorQos;

#define DDS_SQL_FILTER_SERVICES(FUNCTION, DATA)                                                                 \
    /* The SQL filter's static default settings. */                                                             \
    DATA(DDS_SqlFilterGeneratorQos, DDS_SQLFILTER_GENERATOR_QOS_DEFAULT)                                        \
    /* Error code: 0 or below is success; the compiled filter is null on failure. */                            \
    FUNCTION(DDS_Long, DDS_SqlFilter_compile_with_mode,                                                         \
             (const DDS_SqlFilterGeneratorQos *settings, void **compiledFilter, const char *expression,         \
              const DDS_StringSeq *parameters, DDS_TypeCode *typeCode, DDS_Long reserved1, DDS_Long reserved2)) \
    /* The key-only flag of a compiled program, 0 for none. */                                                  \
    FUNCTION(void *, DDS_SqlFilter_get_filter_info, (void *filterData, void *compiledFilter))                   \
    FUNCTION(DDS_Boolean, DDS_SqlFilter_evaluate,                                                               \
             (void *filterData, void *compiledFilter, const void *sample, const void *metaData))                \
    FUNCTION(DDS_Boolean, DDS_SqlFilter_evaluateOnSerialized,                                                   \
             (void *filterData, void *compiledFilter, const void *stream, const void *metaData))                \
    FUNCTION(void, DDS_SqlFilter_finalize, (void *filterData, void *compiledFilter))                            \
    FUNCTION(DDS_Long, DDS_PriFilter_compile,                                                                   \
             (const DDS_SqlFilterGeneratorQos *settings, void **compiledFilter, const char *expression,         \
              const DDS_StringSeq *parameters, DDS_TypeCode *typeCode, DDS_Long reserved1, DDS_Long reserved2)) \
    FUNCTION(DDS_Boolean, DDS_PriFilter_evaluate,                                                               \
             (void *filterData, void *compiledFilter, const void *sample, const void *metaData))                \
    FUNCTION(void, DDS_PriFilter_finalize, (void *filterData, void *compiledFilter))

DDS_SERVICE_TABLE_DECLARE(DDS_SqlFilterServices, DDS_SQL_FILTER_SERVICES)

#endif
