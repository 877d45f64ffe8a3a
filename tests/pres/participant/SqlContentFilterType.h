#ifndef QEL_TESTS_PRES_PARTICIPANT_SQLCONTENTFILTERTYPE_H
#define QEL_TESTS_PRES_PARTICIPANT_SQLCONTENTFILTERTYPE_H

/*
 * Until the DDS layer's filter wrapper lands in these tests: the SQL filter
 * behind a participant's filter-type record, its filter data the generator
 * QoS the caller keeps. Programs that include this link the SQL filter.
 */

#include <string.h>

#include "cdr/Stream.h"
#include "dds/qos/SqlFilterGlue.h"
#include "dds/sqlfilter/SqlFilterServices.h"
#include "pres/participant/Participant.h"

inline DDS_Long SqlContentFilter_compile(void *, void *filterData, const char *expression,
                                         const char *const *parameters, DDS_Long count, DDS_TypeCode *typeCode,
                                         const char *typeClassName, void *previous, DDS_Long *errorCode,
                                         void **compiled)
{
    const DDS_SqlFilterServices *sql = DDS_SqlFilterServices_get();
    DDS_StringSeq sequence = DDS_SEQUENCE_INITIALIZER;
    if (count > 0) {
        DDS_StringSeq_loan_contiguous(&sequence, (DDS_StringPtr *)parameters, count, count);
    }
    *compiled = nullptr;
    const DDS_ReturnCode_t result = sql->DDS_SqlFilter_compile_with_mode(
        filterData, compiled, expression, &sequence, typeCode, typeClassName == nullptr ? "" : typeClassName, previous);
    if (count > 0) {
        DDS_StringSeq_unloan(&sequence);
    }
    *errorCode = result;
    return result;
}

inline DDS_Boolean SqlContentFilter_evaluateSerialized(void *filterData, void *compiled, const void *stream,
                                                       const void *)
{
    return DDS_SqlFilterServices_get()->DDS_SqlFilter_evaluateOnSerialized(filterData, compiled, (QELCdrStream *)stream,
                                                                           nullptr);
}

inline void SqlContentFilter_finalize(void *filterData, void *compiled)
{
    DDS_SqlFilterServices_get()->DDS_SqlFilter_finalize(filterData, compiled);
}

/* The filter-type record over the SQL filter with this generator QoS; serialized evaluation only when asked. */
inline PRESContentFilterType SqlContentFilter_type(DDS_SqlFilterGeneratorQos *qos, bool onSerialized)
{
    PRESContentFilterType type;
    memset(&type, 0, sizeof(type));
    type.compile = SqlContentFilter_compile;
    type.finalize = SqlContentFilter_finalize;
    type.evaluateOnSerialized = onSerialized ? SqlContentFilter_evaluateSerialized : nullptr;
    type.filterData = qos;
    return type;
}

#endif
