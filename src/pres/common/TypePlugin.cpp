#include <string.h>
#include <strings.h>

#include "pres/common/PropertyQosPolicyI.h"
#include "pres/common/TypePlugin.h"

const char *PRESTypePlugin_getEndpointTypeName(const PRESTypePlugin *self)
{
    return self->endpointTypeName;
}

void PRESTypePlugin_copy(PRESTypePlugin *destination, const PRESTypePlugin *source)
{
    memcpy(destination, source, sizeof(PRESTypePlugin));
}

QELBool PRESTypePlugin_isBuiltinType(const PRESTypePlugin *self)
{
    static const char *const kBuiltinTypeNames[] = {
        PRES_TYPEPLUGIN_STRING_TYPE_NAME,
        PRES_TYPEPLUGIN_OCTETS_TYPE_NAME,
        PRES_TYPEPLUGIN_KEYED_STRING_TYPE_NAME,
        PRES_TYPEPLUGIN_KEYED_OCTETS_TYPE_NAME,
    };
    const char *name = self->endpointTypeName;
    if (name == nullptr) {
        return QEL_FALSE;
    }
    for (const char *builtin : kBuiltinTypeNames) {
        if (strcasecmp(name, builtin) == 0) {
            return QEL_TRUE;
        }
    }
    return QEL_FALSE;
}

const char *PRESTypePlugin_getPropertyValue(const PRESTypePluginPropertyList *property, const char *name)
{
    if (property == nullptr || property->entries == nullptr || name == nullptr) {
        return nullptr;
    }
    for (int32_t i = 0; i < property->count; ++i) {
        const PRESTypePluginProperty *entry = &property->entries[i];
        if (entry->name != nullptr && strcmp(entry->name, name) == 0) {
            return entry->value;
        }
    }
    return nullptr;
}

int PRESTypePlugin_getBooleanPropertyValue(QELBool *value, const PRESTypePluginPropertyList *property, const char *name)
{
    return PRESProperty_parseBoolean(value, PRESTypePlugin_getPropertyValue(property, name));
}
