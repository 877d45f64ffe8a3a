#include "dds/dynamicdata/DynamicData2Interpreter.h"
#include "dds/dynamicdata/DynamicDataLog.h"
#include "dds/dynamicdata/TypeCodeSupport2.h"
#include "dds/dynamicdata/TypeCodeSupport2I.h"
#include "osapi/Heap.h"
#include "xcdr/Program.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DYNAMICDATA);

namespace {

const uint32_t kAccessorProgramKinds = QEL_XCDR_PROGRAM_INITIALIZE_SAMPLE | QEL_XCDR_PROGRAM_ALLOCATED_MEMBERS_SAMPLE;

} // namespace

DDS_ReturnCode_t DDS_TypeCodeSupport2_initializeTypePlugin(DDS_TypeCode *tc, QELXCdrInterpreterPrograms *programSet)
{
    DDS_TCError error = 0;
    DDS_TCKind kind = DDS_TypeCode_kind(tc, &error);
    if (error != 0)
        return DDS_RETCODE_ERROR;
    const bool aggregated =
        kind == DDS_TK_STRUCT || kind == DDS_TK_UNION || kind == DDS_TK_VALUE || kind == DDS_TK_SPARSE;
    if (!aggregated && kind != DDS_TK_SEQUENCE && kind != DDS_TK_ARRAY) {
        return DDS_RETCODE_OK;
    }
    /* A TypeCode reached twice in the tree is bound once more: the newer plug-in replaces the older. */
    DDS_TypeCodeSupport2_freeTypePlugin(tc);
    DDS_DynamicData2XCdrTypePlugin *plugin = nullptr;
    if (QELOsapiHeap_allocateStructure(&plugin, DDS_DynamicData2XCdrTypePlugin) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_OUT_OF_RESOURCES_s, "allocating typePlugin");
        return DDS_RETCODE_ERROR;
    }
    tc->typePlugin = &plugin->interpreter;
    plugin->initializeSample = kind == DDS_TK_UNION ? DDS_DynamicData2Interpreter_initializeUnion
                                                    : DDS_DynamicData2Interpreter_initializeSample;
    if (kind == DDS_TK_UNION && tc->typeHooks == nullptr)
        tc->typeHooks = &DDS_DynamicData2_g_unionHooks;
    if (!QELXCdrInterpreterPrograms_initializeWithProgramSet(&plugin->programs, tc, programSet,
                                                             kAccessorProgramKinds)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INITIALIZE_FAILURE_s, "memberPrograms");
        return DDS_RETCODE_ERROR;
    }
    if (QELOsapiHeap_allocateStructure(&plugin->pluginData, DDS_DynamicData2InterpreterTypePluginData) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_OUT_OF_RESOURCES_s, "allocating typePlugin param");
        return DDS_RETCODE_ERROR;
    }
    plugin->pluginData->initializeProgram = plugin->programs.programs[QEL_XCDR_SLOT_INITIALIZE_SAMPLE];
    plugin->pluginData->finalizeProgram = plugin->programs.programs[QEL_XCDR_SLOT_ALLOCATED_MEMBERS];

    if (!aggregated) {
        DDS_TypeCode *content = DDS_TypeCode_content_type(tc, &error);
        if (error != 0)
            return DDS_RETCODE_ERROR;
        DDS_ReturnCode_t rc = DDS_TypeCodeSupport2_initializeTypePlugin(content, programSet);
        if (rc != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INITIALIZE_FAILURE_s, "collection member type plugin");
        }
        return rc;
    }
    uint32_t count = DDS_TypeCode_member_count(tc, &error);
    if (error != 0)
        return DDS_RETCODE_ERROR;
    for (uint32_t i = 0; i < count; ++i) {
        DDS_TypeCode *member = DDS_TypeCode_member_type(tc, i, &error);
        if (error != 0)
            return DDS_RETCODE_ERROR;
        DDS_ReturnCode_t rc = DDS_TypeCodeSupport2_initializeTypePlugin(member, programSet);
        if (rc != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INITIALIZE_FAILURE_s, "member type plugin");
            return rc;
        }
    }
    return DDS_RETCODE_OK;
}
