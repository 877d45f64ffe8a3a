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

void *DDS_SqlFilter_get_filter_info(const DDS_SqlFilterGeneratorQos *, void *)
{
    return &standInFilterInfo;
}

DDS_Long DDS_PriFilter_compile(const DDS_SqlFilterGeneratorQos *, void **compiledFilter, const char *expression,
                               const DDS_StringSeq *, DDS_TypeCode *, DDS_Long, DDS_Long)
{
    return standInCompile(compiledFilter, expression);
}
