#include <stdlib.h>
#include <string.h>

#include "osapi/Heap.h"
#include "pres/common/PRESLog.h"
#include "pres/common/TypePluginDefault.h"
#include "pres/common/TypePluginDefaultI.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_TYPE_PLUGIN);

QELBool PRESTypePlugin_parseDecimal(const char *text, int32_t *value)
{
    if (text == nullptr) {
        return QEL_FALSE;
    }
    char *end = nullptr;
    long long parsed = strtoll(text, &end, 10);
    if (end == text) {
        return QEL_FALSE;
    }
    if (parsed > INT32_MAX) {
        parsed = INT32_MAX;
    } else if (parsed < INT32_MIN) {
        parsed = INT32_MIN;
    }
    *value = (int32_t)parsed;
    return QEL_TRUE;
}

int32_t PRESTypePlugin_getSampleCacheInitialSize(const PRESTypePluginPropertyList *property, int32_t fallback)
{
    int32_t size = 0;
    if (!PRESTypePlugin_parseDecimal(
            PRESTypePlugin_getPropertyValue(property, PRES_TYPEPLUGIN_SAMPLE_CACHE_INIT_SIZE_PROPERTY), &size)) {
        return fallback;
    }
    return size < 0 ? 0 : size;
}

QELBool PRESTypePluginSampleAssignabilityProperty_initialize(const PRESTypePluginSampleAssignabilityProperty *defaults,
                                                             const PRESTypePluginPropertyList *property,
                                                             PRESTypePluginSampleAssignabilityProperty *out)
{
    static const struct {
        const char *name;
        const char *complaint;
        size_t offset;
    } kSettings[] = {
        {"dds.sample_assignability.accept_unknown_enum_value",
         "unexpected property value for dds.sample_assignability.accept_unknown_enum_value property",
         offsetof(PRESTypePluginSampleAssignabilityProperty, acceptUnknownEnumValue)},
        {"dds.sample_assignability.accept_unknown_union_discriminator",
         "unexpected property value for dds.sample_assignability.accept_unknown_union_discriminator property",
         offsetof(PRESTypePluginSampleAssignabilityProperty, acceptUnknownUnionDiscriminator)},
    };
    PRESTypePluginSampleAssignabilityProperty result = {QEL_FALSE, QEL_FALSE};
    if (defaults != nullptr) {
        result = *defaults;
    }
    for (const auto &setting : kSettings) {
        QELBool *field = (QELBool *)((char *)&result + setting.offset);
        if (PRESTypePlugin_getBooleanPropertyValue(field, property, setting.name) > 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_TEXT_s, setting.complaint);
            return QEL_FALSE;
        }
    }
    *out = result;
    return QEL_TRUE;
}

PRESTypePluginDefaultParticipantData *
PRESTypePluginDefaultParticipantData_new(const PRESTypePluginParticipantInfo *participantInfo)
{
    static const PRESTypePluginPropertyList kNoProperties = {0, nullptr};
    const PRESTypePluginPropertyList *property =
        participantInfo != nullptr ? &participantInfo->property : &kNoProperties;

    PRESTypePluginDefaultParticipantData *self = nullptr;
    if (QELOsapiHeap_allocateStructure(&self, struct PRESTypePluginDefaultParticipantData) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_NO_HEAP_STRUCTURE_d, (int)sizeof(PRESTypePluginDefaultParticipantData));
        return nullptr;
    }
    self->pluginWords[0] = -2;
    self->pluginWords[1] = 0;
    self->pluginWords[2] = -2;
    const char *historyPlugin =
        PRESTypePlugin_getPropertyValue(property, PRES_TYPEPLUGIN_WRITER_HISTORY_PLUGIN_NAME_PROPERTY);
    self->databaseHistory =
        (historyPlugin != nullptr && strcmp(historyPlugin, PRES_TYPEPLUGIN_DATABASE_HISTORY_PLUGIN_NAME) == 0)
            ? QEL_TRUE
            : QEL_FALSE;
    self->sampleCacheInitialSize =
        PRESTypePlugin_getSampleCacheInitialSize(property, PRES_TYPEPLUGIN_SAMPLE_CACHE_INIT_SIZE_DEFAULT);
    if (!PRESTypePluginSampleAssignabilityProperty_initialize(nullptr, property, &self->sampleAssignability)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_INIT_s, "sample assignability property");
        PRESTypePluginDefaultParticipantData_delete(self);
        return nullptr;
    }
    return self;
}

void PRESTypePluginDefaultParticipantData_delete(PRESTypePluginDefaultParticipantData *self)
{
    if (self == nullptr) {
        return;
    }
    if (self->bufferPool != nullptr) {
        REDAFastBufferPool_delete(self->bufferPool);
    }
    QELOsapiHeap_freeStructure(self);
}
