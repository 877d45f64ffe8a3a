#include "dds/sqlfilter/SqlFilterRegistration.h"

#include <string.h>

#include "dds/sqlfilter/SqlFilter.h"
#include "dds/sqlfilter/SqlFilterPriorityI.h"

void DDS_SqlFilter_getFilterRecord(DDS_ContentFilter *record, DDS_ContentFilterExtraOperations *extra,
                                   DDS_SqlFilterGeneratorQos *settings)
{
    if (record != nullptr) {
        record->compile = DDS_SqlFilter_compile_with_mode;
        record->writer_compile = DDS_SqlFilter_writerCompile;
        record->evaluate = DDS_SqlFilter_evaluate;
        record->writer_evaluate = DDS_SqlFilter_writerEvaluate;
        record->finalize = DDS_SqlFilter_finalize;
        record->writer_finalize = DDS_SqlFilter_writerFinalize;
        record->writer_attach = DDS_SqlFilter_writerAttach;
        record->writer_detach = DDS_SqlFilter_writerDetach;
        record->writer_return_loan = DDS_SqlFilter_writerReturnLoan;
        record->filter_data = settings;
    }
    if (extra != nullptr) {
        extra->evaluateOnSerialized = DDS_SqlFilter_evaluateOnSerialized;
        extra->writerEvaluateOnSerialized = DDS_SqlFilter_writerEvaluateOnSerialized;
        extra->keyOnlyQuery = DDS_SqlFilter_get_filter_info;
        extra->flag = 1;
    }
}

static DDS_Boolean DDS_PriFilter_evaluateOnSerialized(void *filterData, void *compileData, QELCdrStream *,
                                                      const DDS_FilterSampleInfo *sampleInfo)
{
    return DDS_PriFilter_evaluate(filterData, compileData, nullptr, sampleInfo);
}

static DDS_Boolean DDS_PriFilter_keyOnlyQuery(void *, void *)
{
    return DDS_BOOLEAN_FALSE;
}

void DDS_PriFilter_getFilterRecord(DDS_ContentFilter *record, DDS_ContentFilterExtraOperations *extra)
{
    if (record != nullptr) {
        memset(record, 0, sizeof(*record));
        record->compile = DDS_PriFilter_compile;
        record->evaluate = DDS_PriFilter_evaluate;
        record->finalize = DDS_PriFilter_finalize;
    }
    if (extra != nullptr) {
        extra->evaluateOnSerialized = DDS_PriFilter_evaluateOnSerialized;
        extra->writerEvaluateOnSerialized = nullptr;
        extra->keyOnlyQuery = DDS_PriFilter_keyOnlyQuery;
        extra->flag = 0;
    }
}
