#ifndef QEL_DDS_SQLFILTER_SQLFILTERREGISTRATION_H
#define QEL_DDS_SQLFILTER_SQLFILTERREGISTRATION_H

#include "dds/sqlfilter/SqlFilterWriter.h"

/*
 * The ten-slot content-filter record a participant registers for "DDSSQL",
 * "DDSSTRINGMATCH" (the same contents) and "DDSPRIFLTR" (compile, evaluate
 * and finalize only), with the three operations registered beside it.
 */
typedef DDS_ReturnCode_t (*DDS_ContentFilterCompileFunction)(void *filterData, void **compileData,
                                                             const char *expression, const DDS_StringSeq *parameters,
                                                             const DDS_TypeCode *typeCode, const char *typeClassName,
                                                             void *oldCompileData);
typedef DDS_Boolean (*DDS_ContentFilterEvaluateFunction)(void *filterData, void *compileData, const void *sample,
                                                         const DDS_FilterSampleInfo *sampleInfo);
typedef void (*DDS_ContentFilterFinalizeFunction)(void *filterData, void *compileData);

struct DDS_ContentFilter {
    DDS_ContentFilterCompileFunction compile;
    DDS_ReturnCode_t (*writer_compile)(void *filterData, void *writerFilterData,
                                       DDS_SqlFilterWriterCompileResult *result, const char *expression,
                                       const DDS_StringSeq *parameters, const DDS_TypeCode *typeCode,
                                       const char *typeClassName, const DDS_Cookie_t *cookie);
    DDS_ContentFilterEvaluateFunction evaluate;
    DDS_CookieSeq *(*writer_evaluate)(void *filterData, void *writerFilterData, const void *sample,
                                      const DDS_FilterSampleInfo *sampleInfo);
    DDS_ContentFilterFinalizeFunction finalize;
    void (*writer_finalize)(void *filterData, void *writerFilterData, const DDS_Cookie_t *cookie);
    DDS_ReturnCode_t (*writer_attach)(void *filterData, void **writerFilterData,
                                      const DDS_SqlFilterWriterSettings *settings);
    void (*writer_detach)(void *filterData, void *writerFilterData);
    void (*writer_return_loan)(void *filterData, void *writerFilterData, DDS_CookieSeq *sequence);
    void *filter_data;
};

/* The operations registered beside the record. */
struct DDS_ContentFilterExtraOperations {
    DDS_Boolean (*evaluateOnSerialized)(void *filterData, void *compileData, QELCdrStream *stream,
                                        const DDS_FilterSampleInfo *sampleInfo);
    DDS_CookieSeq *(*writerEvaluateOnSerialized)(void *filterData, void *writerFilterData, QELCdrStream *stream,
                                                 const DDS_FilterSampleInfo *sampleInfo);
    DDS_Boolean (*keyOnlyQuery)(void *filterData, void *compileData);
    DDS_Long flag;
};

/* The SQL filter's record over the participant's settings (for both of its names). */
void DDS_SqlFilter_getFilterRecord(DDS_ContentFilter *record, DDS_ContentFilterExtraOperations *extra,
                                   DDS_SqlFilterGeneratorQos *settings);
/* The priority filter's record: evaluate serves the serialized form too; no writer slots; key-only query 0. */
void DDS_PriFilter_getFilterRecord(DDS_ContentFilter *record, DDS_ContentFilterExtraOperations *extra);

#endif
