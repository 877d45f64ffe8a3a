#ifndef QEL_DDS_INFRASTRUCTURE_SERVICETABLEDEFINE_H
#define QEL_DDS_INFRASTRUCTURE_SERVICETABLEDEFINE_H

#include <atomic>

#include "dds/infrastructure/ServiceTable.h"

/* The storage and operations of a table declared with DDS_SERVICE_TABLE_DECLARE. */

#define DDS_SERVICE_TABLE_FUNCTION_CHECK(RETURN, NAME, PARAMETERS) \
    if (services->NAME == nullptr) {                               \
        return #NAME;                                              \
    }
#define DDS_SERVICE_TABLE_DATA_CHECK(TYPE, NAME) \
    if (services->NAME == nullptr) {             \
        return #NAME;                            \
    }

#define DDS_SERVICE_TABLE_DEFINE(TABLE, LIST)                                         \
    static const TABLE TABLE##_g_none = {};                                           \
    static std::atomic<const TABLE *> TABLE##_g_registered{nullptr};                  \
    const TABLE *TABLE##_get(void)                                                    \
    {                                                                                 \
        const TABLE *services = TABLE##_g_registered.load(std::memory_order_acquire); \
        return services != nullptr ? services : &TABLE##_g_none;                      \
    }                                                                                 \
    void TABLE##_register(const TABLE *services)                                      \
    {                                                                                 \
        TABLE##_g_registered.store(services, std::memory_order_release);              \
    }                                                                                 \
    const char *TABLE##_firstMissing(const TABLE *services)                           \
    {                                                                                 \
        LIST(DDS_SERVICE_TABLE_FUNCTION_CHECK, DDS_SERVICE_TABLE_DATA_CHECK)          \
        return nullptr;                                                               \
    }

#endif
