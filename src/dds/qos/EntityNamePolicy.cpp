/* Entity name policy: value operations, XML form and exchange with the core record. */
#include "dds/qos/EntityNamePolicy.h"

#include <string.h>

#include "dds/infrastructure/DDSLogMessages.h"
#include "dds/infrastructure/String.h"
#include "dds/qos/ParticipantProperty.h"
#include "log/CommonMessages.h"

namespace {

bool stringsEqual(const char *left, const char *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right;
    }
    return strcmp(left, right) == 0;
}

bool tooLong(const char *text)
{
    return text != nullptr && strlen(text) >= DDS_ENTITY_NAME_MAX_LENGTH;
}

/* Copies the policy's string into the core's buffer, or lends it when the core has none. */
bool nameToCore(char *policyString, char **coreString)
{
    if (policyString != nullptr) {
        if (*coreString == nullptr) {
            *coreString = policyString;
            return true;
        }
        if (tooLong(policyString)) {
            return false;
        }
        if (*coreString != policyString) {
            strcpy(*coreString, policyString);
        }
        return true;
    }
    if (*coreString != nullptr) {
        DDS_String_free(*coreString);
        *coreString = nullptr;
    }
    return true;
}

/* The messages of one source of names: the core record or the participant property. */
struct NameSourceMessages {
    const char *nameResource;
    const char *roleNameResource;
};

const NameSourceMessages CORE_MESSAGES = {"name", "role_name"};
const NameSourceMessages PARTICIPANT_MESSAGES = {"participant name", "participant role_name"};

bool nameFromSource(char **policyString, const char *source, const char *resource, const char *copyName)
{
    if (source == nullptr) {
        if (*policyString != nullptr) {
            DDS_String_free(*policyString);
            *policyString = nullptr;
        }
        return true;
    }
    if (*policyString == source) {
        return true;
    }
    if (*policyString == nullptr || strlen(*policyString) < strlen(source)) {
        char *buffer = DDS_String_alloc(DDS_ENTITY_NAME_MAX_LENGTH - 1);
        if (buffer == nullptr) {
            QELLog_log(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE, QEL_LOG_LEVEL_ERROR,
                       DDS_LOG_OUT_OF_RESOURCES_s, resource);
            return false;
        }
        if (*policyString != nullptr) {
            DDS_String_free(*policyString);
        }
        *policyString = buffer;
    }
    if (tooLong(source)) {
        QELLog_log(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE, QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s,
                   copyName);
        return false;
    }
    strcpy(*policyString, source);
    return true;
}

bool namesFromSource(DDS_EntityNameQosPolicy *self, const char *name, const char *roleName,
                     const NameSourceMessages &messages)
{
    if (name == self->name && roleName == self->role_name) {
        return true;
    }
    return nameFromSource(&self->name, name, messages.nameResource, "copy name") &&
           nameFromSource(&self->role_name, roleName, messages.roleNameResource, "copy role_name");
}

} // namespace

DDS_EntityNameQosPolicy *DDS_EntityNameQosPolicy_initialize(DDS_EntityNameQosPolicy *self)
{
    self->name = nullptr;
    self->role_name = nullptr;
    return self;
}

void DDS_EntityNameQosPolicy_finalize(DDS_EntityNameQosPolicy *self)
{
    if (self->name != nullptr) {
        DDS_String_free(self->name);
        self->name = nullptr;
    }
    if (self->role_name != nullptr) {
        DDS_String_free(self->role_name);
        self->role_name = nullptr;
    }
}

DDS_EntityNameQosPolicy *DDS_EntityNameQosPolicy_copy(DDS_EntityNameQosPolicy *out, const DDS_EntityNameQosPolicy *in)
{
    if (DDS_String_replace(&out->name, in->name) == nullptr && in->name != nullptr) {
        QELLog_log(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE, QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s,
                   "name");
        return nullptr;
    }
    if (DDS_String_replace(&out->role_name, in->role_name) == nullptr && in->role_name != nullptr) {
        QELLog_log(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE, QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s,
                   "role_name");
        return nullptr;
    }
    return out;
}

DDS_Boolean DDS_EntityNameQosPolicy_equals(const DDS_EntityNameQosPolicy *left, const DDS_EntityNameQosPolicy *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right;
    }
    return stringsEqual(left->name, right->name) && stringsEqual(left->role_name, right->role_name);
}

QELBool DDS_EntityNameQosPolicy_is_consistentI(const DDS_EntityNameQosPolicy *self)
{
    /* The entity QoS check that calls this one names the member in its own message. */
    if (self == nullptr) {
        return QEL_TRUE;
    }
    return tooLong(self->name) || tooLong(self->role_name) ? QEL_FALSE : QEL_TRUE;
}

void DDS_EntityNameQosPolicy_save(const char *elementName, const DDS_EntityNameQosPolicy *self,
                                  const DDS_EntityNameQosPolicy *base, QELXMLSaveContext *context)
{
    if (context->error || self->name == nullptr) {
        return;
    }
    if (base != nullptr && DDS_EntityNameQosPolicy_equals(self, base)) {
        return;
    }
    DDS_XMLHelper_save_tag(elementName, DDS_XML_TAG_OPEN_ELEMENT, context);
    DDS_XMLHelper_save_string("name", self->name, context);
    DDS_XMLHelper_save_string("role_name", self->role_name, context);
    DDS_XMLHelper_save_tag(elementName, DDS_XML_TAG_CLOSE_ELEMENT, context);
}

int DDS_EntityNameQosPolicy_setup_presentation_policyI(DDS_EntityNameQosPolicy *self, PRESEntityNameQosPolicy *core,
                                                       DDS_Long length)
{
    struct Slot {
        char **string;
        const char *resource;
    };
    const Slot slots[] = {
        {&self->name, "entity name"},
        {&core->name, "entity name"},
        {&self->role_name, "entity role_name"},
        {&core->role_name, "entity role_name"},
    };
    for (const Slot &slot : slots) {
        if (*slot.string != nullptr) {
            continue;
        }
        *slot.string = DDS_String_alloc((size_t)(length < 0 ? 0 : length));
        if (*slot.string == nullptr) {
            QELLog_log(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE, QEL_LOG_LEVEL_ERROR,
                       DDS_LOG_OUT_OF_RESOURCES_s, slot.resource);
            return 1;
        }
    }
    return 0;
}

int DDS_EntityNameQosPolicy_cleanup_presentation_policyI(PRESEntityNameQosPolicy *core)
{
    if (core->name != nullptr) {
        DDS_String_free(core->name);
        core->name = nullptr;
    }
    if (core->role_name != nullptr) {
        DDS_String_free(core->role_name);
        core->role_name = nullptr;
    }
    return 0;
}

int DDS_EntityNameQosPolicy_to_presentation_qos_policy(const DDS_EntityNameQosPolicy *self,
                                                       PRESEntityNameQosPolicy *core)
{
    if (!nameToCore(self->name, &core->name)) {
        return 1;
    }
    if (!nameToCore(self->role_name, &core->role_name)) {
        return 1;
    }
    return 0;
}

DDS_Boolean DDS_EntityNameQosPolicy_from_presentation_qos_policy(DDS_EntityNameQosPolicy *self,
                                                                 const PRESEntityNameQosPolicy *core)
{
    return namesFromSource(self, core->name, core->role_name, CORE_MESSAGES) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_EntityNameQosPolicy_from_participant_property(DDS_EntityNameQosPolicy *self,
                                                              const PRESParticipantProperty *property)
{
    return namesFromSource(self, property->qos.participantName.name, property->qos.participantName.role_name,
                           PARTICIPANT_MESSAGES)
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}
