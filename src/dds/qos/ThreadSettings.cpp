/* Thread settings: CPU lists to and from the core CPU set, copy, equality and save. */
#include <string.h>

#include "dds/qos/PolicyHelpers.h"
#include "dds/qos/PolicyLog.h"
#include "dds/qos/ThreadSettings.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE);

namespace {

struct ThreadKindName {
    DDS_UnsignedLong bit;
    const char *name;
};

const ThreadKindName THREAD_KIND_NAMES[] = {
    {DDS_THREAD_SETTINGS_FLOATING_POINT, "THREAD_SETTINGS_FLOATING_POINT"},
    {DDS_THREAD_SETTINGS_STDIO, "THREAD_SETTINGS_STDIO"},
    {DDS_THREAD_SETTINGS_REALTIME_PRIORITY, "THREAD_SETTINGS_REALTIME_PRIORITY"},
    {DDS_THREAD_SETTINGS_PRIORITY_ENFORCE, "THREAD_SETTINGS_PRIORITY_ENFORCE"},
};

const DDS_QosEnumName ROTATION_NAMES[] = {
    {DDS_THREAD_SETTINGS_CPU_NO_ROTATION, "THREAD_SETTINGS_CPU_NO_ROTATION"},
    {DDS_THREAD_SETTINGS_CPU_RR_ROTATION, "THREAD_SETTINGS_CPU_RR_ROTATION"},
};

DDS_LongSeq *writable(const DDS_LongSeq *sequence)
{
    return const_cast<DDS_LongSeq *>(sequence);
}

bool validRotation(DDS_Long rotation)
{
    return rotation == DDS_THREAD_SETTINGS_CPU_NO_ROTATION || rotation == DDS_THREAD_SETTINGS_CPU_RR_ROTATION;
}

void saveMask(DDS_UnsignedLong mask, QELXMLSaveContext *context)
{
    QELXMLSaveContext_indent(context);
    DDS_XMLHelper_save_printf(context, "<%s>", "mask");
    const char *separator = "";
    for (const ThreadKindName &row : THREAD_KIND_NAMES) {
        if (mask & row.bit) {
            DDS_XMLHelper_save_printf(context, "%s%s", separator, row.name);
            separator = " | ";
        }
    }
    DDS_XMLHelper_save_printf(context, "</%s>\n", "mask");
}

} // namespace

void DDS_ThreadSettings_t_initialize(DDS_ThreadSettings_t *self)
{
    static const DDS_ThreadSettings_t INITIAL = DDS_THREAD_SETTINGS_DEFAULT;
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    *self = INITIAL;
}

void DDS_ThreadSettings_t_finalize(DDS_ThreadSettings_t *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    if (!DDS_LongSeq_finalize(&self->cpu_list)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SEQUENCE_NOT_OWNER);
    }
}

DDS_ThreadSettings_t *DDS_ThreadSettings_t_copy(DDS_ThreadSettings_t *self, const DDS_ThreadSettings_t *from)
{
    if (!DDS_QosPolicy_copy_arguments_validI(__func__, self, from, "from")) {
        return nullptr;
    }
    if (self == from) {
        return self;
    }
    self->mask = from->mask;
    self->priority = from->priority;
    self->stack_size = from->stack_size;
    self->cpu_rotation = from->cpu_rotation;
    if (DDS_LongSeq_copy(&self->cpu_list, &from->cpu_list) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "cpu_list");
        return nullptr;
    }
    return self;
}

DDS_Boolean DDS_ThreadSettings_t_equals(const DDS_ThreadSettings_t *left, const DDS_ThreadSettings_t *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    if (left->mask != right->mask || left->priority != right->priority || left->stack_size != right->stack_size ||
        DDS_LongSeq_get_length(writable(&left->cpu_list)) != DDS_LongSeq_get_length(writable(&right->cpu_list))) {
        return DDS_BOOLEAN_FALSE;
    }
    /* Compared as sets, so the order of the CPU numbers does not matter. */
    QELOsapiCpuBitmap leftBitmap;
    QELOsapiCpuBitmap rightBitmap;
    DDS_ThreadSettings_CpuListToBitmap(&leftBitmap, &left->cpu_list, left->cpu_rotation);
    DDS_ThreadSettings_CpuListToBitmap(&rightBitmap, &right->cpu_list, right->cpu_rotation);
    return QELOsapiCpuBitmap_equals(&leftBitmap, &rightBitmap) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_ThreadSettings_t_is_consistentI(const DDS_ThreadSettings_t *self)
{
    return validRotation(self->cpu_rotation) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_ReturnCode_t DDS_ThreadSettings_CpuListToBitmap(QELOsapiCpuBitmap *bitmap, const DDS_LongSeq *cpuList,
                                                    DDS_ThreadSettingsCpuRotationKind rotation)
{
    memset(bitmap, 0, sizeof(*bitmap));
    const DDS_Long length = DDS_LongSeq_get_length(writable(cpuList));
    for (DDS_Long i = 0; i < length; i++) {
        const DDS_UnsignedLong cpu = (DDS_UnsignedLong)DDS_LongSeq_get(writable(cpuList), i);
        if (cpu > DDS_THREAD_SETTINGS_CPU_MAX) {
            continue;
        }
        const uint32_t bit = 1u << (cpu % 32u);
        if ((bitmap->bits[cpu / 32u] & bit) == 0u) {
            bitmap->bits[cpu / 32u] |= bit;
            bitmap->cpuCount++;
        }
    }
    if (!validRotation(rotation)) {
        bitmap->rotate = DDS_THREAD_SETTINGS_CPU_NO_ROTATION;
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "rotation");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    bitmap->rotate = rotation;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_ThreadSettings_CpuListFromBitmap(const QELOsapiCpuBitmap *bitmap, DDS_LongSeq *cpuList,
                                                      DDS_ThreadSettingsCpuRotationKind *rotation)
{
    if (bitmap->cpuCount == 0) {
        DDS_LongSeq_set_maximum(cpuList, 0);
        *rotation = DDS_THREAD_SETTINGS_CPU_NO_ROTATION;
        return DDS_RETCODE_OK;
    }
    DDS_LongSeq_set_length(cpuList, 0);
    for (DDS_Long cpu = 0; cpu <= DDS_THREAD_SETTINGS_CPU_MAX; cpu++) {
        if ((bitmap->bits[cpu / 32] & (1u << (cpu % 32))) == 0u) {
            continue;
        }
        const DDS_Long length = DDS_LongSeq_get_length(cpuList);
        if (!DDS_LongSeq_ensure_length(cpuList, length + 1, length + 1)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_SEQUENCE_LENGTH_FAILURE_sd, "cpu_list", (int)(length + 1));
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        *DDS_LongSeq_get_reference(cpuList, length) = cpu;
    }
    if (!validRotation(bitmap->rotate)) {
        *rotation = DDS_THREAD_SETTINGS_CPU_NO_ROTATION;
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "rotation");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *rotation = (DDS_ThreadSettingsCpuRotationKind)bitmap->rotate;
    return DDS_RETCODE_OK;
}

void DDS_ThreadSettings_save(const char *name, const DDS_ThreadSettings_t *self, QELXMLSaveContext *context)
{
    if (context->error) {
        return;
    }
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_OPEN_ELEMENT, context);
    saveMask(self->mask, context);
    DDS_XMLHelper_save_int("priority", self->priority, context);
    DDS_XMLHelper_save_int("stack_size", self->stack_size, context);
    DDS_XMLHelper_save_long_seq("cpu_list", &self->cpu_list, context);
    const char *rotation = DDS_QosEnumName_lookup(ROTATION_NAMES, DDS_QOS_COUNT_OF(ROTATION_NAMES), self->cpu_rotation);
    if (rotation == nullptr) {
        DDS_QosPolicy_logInconsistentEntityI("DDS_ThreadSettings_save", name, "cpu_rotation", context);
        return;
    }
    DDS_XMLHelper_save_string("cpu_rotation", rotation, context);
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_CLOSE_ELEMENT, context);
}
