#include <string.h>

#include "dds/qos/SqlFilterGlue.h"

/* Filters for the channel compilation tests: an expression containing "bad" does not compile. */
struct DDS_SqlFilterGeneratorQos {
    int unused;
};

const DDS_SqlFilterGeneratorQos DDS_SQLFILTER_GENERATOR_QOS_DEFAULT = {0};

static int standInCompiledFilter;
static int standInFilterInfo;

static DDS_Long standInCompile(void **compiledFilter, const char *expression)
{
    if (strstr(expression, "bad") != nullptr) {
        *compiledFilter = nullptr;
        return 1;
    }
    *compiledFilter = &standInCompiledFilter;
    return 0;
}

DDS_Long DDS_SqlFilter_compile_with_mode(const DDS_SqlFilterGeneratorQos *, void **compiledFilter,
                                         const char *expression, const DDS_StringSeq *, DDS_TypeCode *, DDS_Long,
                                         DDS_Long)
{
    return standInCompile(compiledFilter, expression);
}

void *DDS_SqlFilter_get_filter_info(void *, void *)
{
    return &standInFilterInfo;
}

DDS_Long DDS_PriFilter_compile(const DDS_SqlFilterGeneratorQos *, void **compiledFilter, const char *expression,
                               const DDS_StringSeq *, DDS_TypeCode *, DDS_Long, DDS_Long)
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
