#include "dds/sqlfilter/SqlFilterServices.h"

#include "dds/sqlfilter/SqlFilter.h"
#include "dds/sqlfilter/SqlFilterPriorityI.h"

/* The table the QoS layer's channel filters call; one constant, registered at start-up. */
static DDS_SqlFilterServices DDS_SqlFilter_makeServices()
{
    DDS_SqlFilterServices services = {};
    services.DDS_SQLFILTER_GENERATOR_QOS_DEFAULT = &DDS_SQLFILTER_GENERATOR_QOS_DEFAULT;
    services.DDS_SqlFilter_compile_with_mode = DDS_SqlFilter_compile_with_mode;
    services.DDS_SqlFilter_get_filter_info = DDS_SqlFilter_get_filter_info;
    services.DDS_SqlFilter_evaluate = DDS_SqlFilter_evaluate;
    services.DDS_SqlFilter_evaluateOnSerialized = DDS_SqlFilter_evaluateOnSerialized;
    services.DDS_SqlFilter_finalize = DDS_SqlFilter_finalize;
    services.DDS_PriFilter_compile = DDS_PriFilter_compile;
    services.DDS_PriFilter_evaluate = DDS_PriFilter_evaluate;
    services.DDS_PriFilter_finalize = DDS_PriFilter_finalize;
    return services;
}

void DDS_SqlFilter_registerServices(void)
{
    static const DDS_SqlFilterServices services = DDS_SqlFilter_makeServices();
    DDS_SqlFilterServices_register(&services);
}
