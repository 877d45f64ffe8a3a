#include "dds/dynamicdata/DynamicData2Interpreter.h"
#include "dds/dynamicdata/TypeCodeSupport2.h"
#include "dds/dynamicdata/TypeCodeSupport2I.h"
#include "osapi/Heap.h"

void DDS_TypeCodeSupport2_freeAccessInfo(DDS_TypeCode *tc)
{
    QELXCdrSampleAccessInfo *info = tc->sampleAccessInfo;
    if (info == nullptr)
        return;
    tc->sampleAccessInfo = nullptr;
    if (DDS_TypeCodeSupport2_isSharedAccessInfo(info))
        return;
    if (info->memberAccessInfos != nullptr)
        QELOsapiHeap_freeArray(info->memberAccessInfos);
    QELOsapiHeap_freeStructure(info);
}

void DDS_TypeCodeSupport2_freeTypePlugin(DDS_TypeCode *tc)
{
    if (tc->typePlugin == nullptr)
        return;
    DDS_DynamicData2XCdrTypePlugin *plugin = reinterpret_cast<DDS_DynamicData2XCdrTypePlugin *>(tc->typePlugin);
    tc->typePlugin = nullptr;
    if (tc->typeHooks == &DDS_DynamicData2_g_unionHooks)
        tc->typeHooks = nullptr;
    if (plugin->pluginData != nullptr)
        QELOsapiHeap_freeStructure(plugin->pluginData);
    QELOsapiHeap_freeStructure(plugin);
}

void DDS_TypeCode_delete_sample_access_information(DDS_TypeCode *tc, DDS_TCError *error)
{
    *error = 0;
    /* Iterative along the element chain; members recurse. */
    while (tc != nullptr) {
        DDS_TCKind kind = DDS_TypeCode_kind(tc, error);
        if (*error != 0)
            return;
        switch (kind) {
        case DDS_TK_ALIAS:
            tc = DDS_TypeCode_content_type(tc, error);
            break;
        case DDS_TK_ENUM:
            DDS_TypeCodeSupport2_freeAccessInfo(tc);
            return;
        case DDS_TK_SEQUENCE:
        case DDS_TK_ARRAY:
            DDS_TypeCodeSupport2_freeAccessInfo(tc);
            DDS_TypeCodeSupport2_freeTypePlugin(tc);
            tc = DDS_TypeCode_content_type(tc, error);
            break;
        case DDS_TK_VALUE:
        case DDS_TK_STRUCT:
        case DDS_TK_UNION: {
            if (kind == DDS_TK_VALUE) {
                DDS_TypeCode *base = DDS_TypeCode_concrete_base_type(tc, error);
                if (*error != 0)
                    return;
                if (base != nullptr && base->sampleAccessInfo != nullptr) {
                    DDS_TypeCode_delete_sample_access_information(base, error);
                    if (*error != 0)
                        return;
                }
            }
            DDS_TypeCodeSupport2_freeAccessInfo(tc);
            DDS_TypeCodeSupport2_freeTypePlugin(tc);
            uint32_t count = DDS_TypeCode_member_count(tc, error);
            for (uint32_t i = 0; i < count && *error == 0; ++i) {
                DDS_TypeCode *member = DDS_TypeCode_member_type(tc, i, error);
                if (*error == 0)
                    DDS_TypeCode_delete_sample_access_information(member, error);
            }
            return;
        }
        default:
            return;
        }
        if (*error != 0)
            return;
    }
}
