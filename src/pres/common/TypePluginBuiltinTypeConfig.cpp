#include "pres/common/PRESLog.h"
#include "pres/common/TypePluginDefault.h"
#include "pres/common/TypePluginDefaultI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_TYPE_PLUGIN);

namespace {

struct BuiltinTypeRow {
    const char *maxSize;
    const char *allocSize;
    const char *maxKeySize;
    const char *allocKeySize;
    int32_t defaultMaxSize;
    int32_t defaultMaxKeySize;
    bool keyed;
};

#define PRES_BUILTIN_TYPE_ROW(PREFIX, MAX, MAX_KEY, KEYED)                                                          \
    {                                                                                                               \
        PREFIX "max_size", PREFIX "alloc_size", PREFIX "max_key_size", PREFIX "alloc_key_size", MAX, MAX_KEY, KEYED \
    }

const BuiltinTypeRow kBuiltinTypes[PRES_TYPEPLUGIN_BUILTIN_TYPE_COUNT] = {
    PRES_BUILTIN_TYPE_ROW("dds.builtin_type.string.", 1024, 1024, false),
    PRES_BUILTIN_TYPE_ROW("dds.builtin_type.octets.", 2048, 1024, false),
    PRES_BUILTIN_TYPE_ROW("dds.builtin_type.keyed_string.", 1024, 1024, true),
    PRES_BUILTIN_TYPE_ROW("dds.builtin_type.keyed_octets.", 2048, 1024, true),
};

/* Present and decimal: the value; absent: fallback; false for a value that is no number. */
QELBool readSize(const PRESTypePluginPropertyList *property, const char *name, int32_t fallback, int32_t *value)
{
    const char *text = PRESTypePlugin_getPropertyValue(property, name);
    if (text == nullptr) {
        *value = fallback;
        return QEL_TRUE;
    }
    return PRESTypePlugin_parseDecimal(text, value);
}

bool validIndex(int32_t index)
{
    return index >= 0 && index < PRES_TYPEPLUGIN_BUILTIN_TYPE_COUNT;
}

} // namespace

QELBool PRESTypePluginDefaultParticipantBuiltinTypeConfigData_initialize(
    PRESTypePluginDefaultParticipantBuiltinTypeConfigData *self, const PRESTypePluginPropertyList *property,
    int32_t builtinIndex)
{
    if (!validIndex(builtinIndex)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    const BuiltinTypeRow &row = kBuiltinTypes[builtinIndex];
    const int32_t i = builtinIndex;
    self->typeCode = nullptr;
    if (!readSize(property, row.maxSize, row.defaultMaxSize, &self->maxSize[i]) || self->maxSize[i] < 1) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_INCONSISTENT_VALUE_s, row.maxSize);
        return QEL_FALSE;
    }
    if (!readSize(property, row.allocSize, self->maxSize[i], &self->allocSize[i]) || self->allocSize[i] < 1) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_INCONSISTENT_VALUE_s, row.allocSize);
        return QEL_FALSE;
    }
    if (self->allocSize[i] > self->maxSize[i]) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_INCONSISTENT_VALUES_ss, row.allocSize, row.maxSize);
        return QEL_FALSE;
    }
    if (!row.keyed) {
        self->maxKeySize[i] = -1;
        self->allocKeySize[i] = -1;
        return QEL_TRUE;
    }
    if (!readSize(property, row.maxKeySize, row.defaultMaxKeySize, &self->maxKeySize[i]) || self->maxKeySize[i] < 1) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_INCONSISTENT_VALUE_s, row.maxKeySize);
        return QEL_FALSE;
    }
    if (!readSize(property, row.allocKeySize, self->maxKeySize[i], &self->allocKeySize[i]) ||
        self->allocKeySize[i] < 1) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_INCONSISTENT_VALUE_s, row.allocKeySize);
        return QEL_FALSE;
    }
    if (self->allocKeySize[i] > self->maxKeySize[i]) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_INCONSISTENT_VALUE_s, row.maxKeySize);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool PRESTypePluginDefaultEndpointBuiltinTypeConfigData_initialize(
    PRESTypePluginDefaultEndpointBuiltinTypeConfigData *self,
    const PRESTypePluginDefaultParticipantBuiltinTypeConfigData *participantConfig,
    const PRESTypePluginEndpointInfo *endpointInfo, int32_t builtinIndex)
{
    if (!validIndex(builtinIndex) || participantConfig == nullptr || endpointInfo == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    const BuiltinTypeRow &row = kBuiltinTypes[builtinIndex];
    const int32_t i = builtinIndex;
    const PRESTypePluginPropertyList *property = &endpointInfo->property;
    /* The maximal sizes are the participant's: every endpoint of the type must agree on them. */
    if (PRESTypePlugin_getPropertyValue(property, row.maxSize) != nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_INVALID_PROPERTY_s, row.maxSize);
        return QEL_FALSE;
    }
    if (row.keyed && PRESTypePlugin_getPropertyValue(property, row.maxKeySize) != nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_INVALID_PROPERTY_s, row.maxKeySize);
        return QEL_FALSE;
    }
    self->maxSize = participantConfig->maxSize[i];
    self->maxKeySize = participantConfig->maxKeySize[i];
    if (!readSize(property, row.allocSize, participantConfig->allocSize[i], &self->allocSize) || self->allocSize < 1) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_INCONSISTENT_VALUE_s, row.allocSize);
        return QEL_FALSE;
    }
    if (self->allocSize > self->maxSize) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_INCONSISTENT_VALUES_ss, row.allocSize, row.maxSize);
        return QEL_FALSE;
    }
    if (!row.keyed) {
        self->allocKeySize = -1;
        return QEL_TRUE;
    }
    if (!readSize(property, row.allocKeySize, participantConfig->allocKeySize[i], &self->allocKeySize) ||
        self->allocKeySize < 1) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_INCONSISTENT_VALUE_s, row.allocKeySize);
        return QEL_FALSE;
    }
    if (self->allocKeySize > self->maxKeySize) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_INCONSISTENT_VALUES_ss, row.allocKeySize, row.maxKeySize);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}
