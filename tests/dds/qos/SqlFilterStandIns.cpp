#include <string.h>

#include "dds/qos/SqlFilterGlue.h"

/* Filters for the channel compilation tests: an expression containing "bad" does not compile. */
const DDS_SqlFilterGeneratorQos DDS_SQLFILTER_GENERATOR_QOS_DEFAULT = {};

static int standInCompiledFilter;

static DDS_Long standInCompile(void **compiledFilter, const char *expression)
{
    if (strstr(expression, "bad") != nullptr) {
        *compiledFilter = nullptr;
        return 1;
    }
    *compiledFilter = &standInCompiledFilter;
    return 0;
}

DDS_ReturnCode_t DDS_SqlFilter_compile_with_mode(void *, void **compiledFilter, const char *expression,
                                                 const DDS_StringSeq *, const DDS_TypeCode *, const char *, void *)
{
    return standInCompile(compiledFilter, expression);
}

DDS_Boolean DDS_SqlFilter_get_filter_info(void *, void *compiledFilter)
{
    return compiledFilter == &standInCompiledFilter ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_ReturnCode_t DDS_PriFilter_compile(void *, void **compiledFilter, const char *expression, const DDS_StringSeq *,
                                       const DDS_TypeCode *, const char *, void *)
{
    return standInCompile(compiledFilter, expression);
}

/* Registered as the filter layer would when it starts; the evaluations stay absent. */
static DDS_SqlFilterServices standInFilterServices()
{
    DDS_SqlFilterServices services = {};
    services.DDS_SQLFILTER_GENERATOR_QOS_DEFAULT = &DDS_SQLFILTER_GENERATOR_QOS_DEFAULT;
    services.DDS_SqlFilter_compile_with_mode = DDS_SqlFilter_compile_with_mode;
    services.DDS_SqlFilter_get_filter_info = DDS_SqlFilter_get_filter_info;
    services.DDS_PriFilter_compile = DDS_PriFilter_compile;
    return services;
}

static const DDS_SqlFilterServices standInFilters = standInFilterServices();
static const bool standInFiltersRegistered = (DDS_SqlFilterServices_register(&standInFilters), true);
