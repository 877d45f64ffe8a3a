#include <string.h>

#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantActivityI.h"
#include "dds/domain/FlowController.h"
#include "dds/domain/ParticipantLogI.h"
#include "dds/infrastructure/ReturnCode.h"
#include "dds/infrastructure/String.h"
#include "dds/xml/Helper.h"
#include "osapi/Heap.h"
#include "pres/participant/Participant.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

const DDS_FlowControllerProperty DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT_VALUE = DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT;

/* The presentation layer's answer to a second controller of one name. */
static const DDS_Long DDS_FlowController_g_presNameExists = 0x020D100B;

namespace {

const char DDS_FLOW_CONTROLLER_ENTITY_NAME[] = "FlowController";

/* The three controllers every participant has, in creation order. */
struct DDS_BuiltinFlowControllerRow {
    const char *name;
    DDS_FlowControllerProperty property;
};
const DDS_BuiltinFlowControllerRow DDS_BUILTIN_FLOW_CONTROLLERS[] = {
    {DDS_DEFAULT_FLOW_CONTROLLER_NAME, {DDS_EDF_FLOW_CONTROLLER_SCHED_POLICY, {-1, -1, 0, {60, 0u}, -1}}},
    {DDS_FIXED_RATE_FLOW_CONTROLLER_NAME, {DDS_EDF_FLOW_CONTROLLER_SCHED_POLICY, {-1, -1, -1, {1, 0u}, -1}}},
    {DDS_ON_DEMAND_FLOW_CONTROLLER_NAME,
     {DDS_EDF_FLOW_CONTROLLER_SCHED_POLICY, {-1, -1, -1, DDS_DURATION_INFINITE, -1}}},
};

const DDS_FlowControllerProperty *DDS_FlowController_resolvePropertyI(DDS_DomainParticipant *participant,
                                                                      const DDS_FlowControllerProperty *property)
{
    return property == &DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT_VALUE ? &participant->defaultFlowControllerProperty
                                                                   : property;
}

QELBool DDS_FlowController_isInfiniteI(const DDS_Duration_t &period)
{
    return period.sec == DDS_DURATION_INFINITE_SEC || period.nanosec == DDS_DURATION_INFINITE_NSEC;
}

DDS_FlowController *DDS_FlowController_fromPresentationI(PRESFlowController *controller)
{
    return controller != nullptr ? static_cast<DDS_FlowController *>(controller->userObject) : nullptr;
}

} // namespace

DDS_FlowController *DDS_FlowController_createI(DDS_DomainParticipant *participant, const char *name,
                                               DDS_Boolean isBuiltin, const DDS_FlowControllerProperty *property)
{
    PRESFlowControllerProperty presProperty;
    memset(&presProperty, 0, sizeof(presProperty));
    if (DDS_FlowControllerProperty_to_presentation_qos(property, &presProperty) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "FlowController property");
        return nullptr;
    }
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    DDS_Long status = 0;
    PRESFlowController *presController =
        PRESParticipant_createFlowController(DDS_DomainParticipant_get_presentation_participantI(participant), &status,
                                             name, isBuiltin ? 1 : 0, &presProperty, worker);
    if (presController == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s,
                status == DDS_FlowController_g_presNameExists ? "name not unique" : "pres flow controller");
        return nullptr;
    }
    DDS_FlowController *self = DDS_FlowController_fromPresentationI(presController);
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "flow controller");
        return nullptr;
    }
    DDS_UserObjectQosPolicy userObjects;
    DDS_DomainParticipant_get_user_object_qosI(participant, &userObjects);
    const DDS_UserObjectSettings_t &user = userObjects.flow_controller_user_object;
    memset(self, 0, sizeof(*self));
    self->reserved = 0;
    if (user.size > 0) {
        size_t alignment = user.alignment > 0 ? (size_t)user.alignment : 1;
        self->userObject = (char *)self + (sizeof(*self) + alignment - 1) / alignment * alignment;
    }
    self->participant = participant;
    self->presentationFlowController = presController;
    self->isVendorSpecific = isBuiltin;
    return self;
}

DDS_ReturnCode_t DDS_FlowController_destroyI(DDS_FlowController *self)
{
    if (self == nullptr) {
        return DDS_RETCODE_OK;
    }
    DDS_DomainParticipant *participant = self->participant;
    DDS_Long status = 0;
    if (!PRESParticipant_destroyFlowController(DDS_DomainParticipant_get_presentation_participantI(participant),
                                               &status, self->presentationFlowController,
                                               DDS_DomainParticipant_get_worker_per_threadI(participant))) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_DESTRUCTION_FAILURE_s, "PRESFlowController");
        return DDS_ReturnCode_from_presentation_retcode(status);
    }
    return DDS_RETCODE_OK;
}

DDS_FlowController *DDS_FlowController_lookupI(DDS_DomainParticipant *participant, const char *name)
{
    DDS_Long status = 0;
    PRESFlowController *controller =
        PRESParticipant_lookupFlowController(DDS_DomainParticipant_get_presentation_participantI(participant), &status,
                                             name, DDS_DomainParticipant_get_worker_per_threadI(participant));
    return DDS_FlowController_fromPresentationI(controller);
}

DDS_ReturnCode_t DDS_FlowController_get_property(DDS_FlowController *self, DDS_FlowControllerProperty *property)
{
    if (self == nullptr || property == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "property");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    PRESFlowControllerProperty presProperty;
    if (!PRESFlowController_getProperty(self->presentationFlowController, &presProperty,
                                        DDS_DomainParticipant_get_worker_per_threadI(self->participant))) {
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t result = DDS_FlowControllerProperty_from_presentation_qos(property, &presProperty);
    if (result != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "FlowController property");
    }
    return result;
}

DDS_ReturnCode_t DDS_FlowController_set_property(DDS_FlowController *self, const DDS_FlowControllerProperty *property)
{
    if (self == nullptr || property == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "property");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    property = DDS_FlowController_resolvePropertyI(self->participant, property);
    if (!DDS_FlowControllerProperty_is_consistentI(property, self->participant)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PARTICIPANT_LOG_INCONSISTENT_QOS);
        return DDS_RETCODE_INCONSISTENT_POLICY;
    }
    DDS_FlowControllerProperty current;
    if (DDS_FlowController_get_property(self, &current) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_IMMUTABLE_POLICY_s, "check");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const char *immutable = nullptr;
    if (current.scheduling_policy != property->scheduling_policy) {
        immutable = "scheduling_policy";
    } else if (DDS_FlowController_isInfiniteI(current.token_bucket.period) !=
               DDS_FlowController_isInfiniteI(property->token_bucket.period)) {
        immutable = "token_bucket.period (infinite <-> finite)";
    }
    if (immutable != nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_IMMUTABLE_POLICY_s, immutable);
        return DDS_RETCODE_IMMUTABLE_POLICY;
    }
    PRESFlowControllerProperty presProperty;
    memset(&presProperty, 0, sizeof(presProperty));
    DDS_ReturnCode_t result = DDS_FlowControllerProperty_to_presentation_qos(property, &presProperty);
    if (result != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "FlowController property");
        return result;
    }
    /* A store that fails must not read as success: the controller would keep shaping with the old values. */
    if (!PRESFlowController_setProperty(self->presentationFlowController, &presProperty,
                                        DDS_DomainParticipant_get_worker_per_threadI(self->participant))) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "FlowController property");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

DDS_FlowController *DDS_DomainParticipant_create_flowcontrollerI(DDS_DomainParticipant *self, const char *name,
                                                                 DDS_Boolean isBuiltin,
                                                                 const DDS_FlowControllerProperty *property)
{
    if (self == nullptr || name == nullptr || property == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s,
                self == nullptr ? "self" : (name == nullptr ? "name" : "property"));
        return nullptr;
    }
    DDS_DomainParticipantActivity activity(self, DDS_PARTICIPANT_ACTIVITY_CREATE_s, DDS_FLOW_CONTROLLER_ENTITY_NAME);
    property = DDS_FlowController_resolvePropertyI(self, property);
    if (!DDS_FlowControllerProperty_is_consistentI(property, self)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PARTICIPANT_LOG_INCONSISTENT_QOS);
        return nullptr;
    }
    DDS_FlowController *controller = DDS_FlowController_createI(self, name, isBuiltin, property);
    if (controller == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "flow controller");
    }
    return controller;
}

DDS_FlowController *DDS_DomainParticipant_create_flowcontroller(DDS_DomainParticipant *self, const char *name,
                                                                const DDS_FlowControllerProperty *property)
{
    return DDS_DomainParticipant_create_flowcontrollerI(self, name, DDS_BOOLEAN_FALSE, property);
}

DDS_ReturnCode_t DDS_DomainParticipant_delete_flowcontroller(DDS_DomainParticipant *self,
                                                             DDS_FlowController *controller)
{
    if (self == nullptr || controller == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "fc");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    /* As topics: only its own participant deletes a controller; another's lives in that participant's tables. */
    if (controller->participant != self) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "fc (different participant)");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    DDS_DomainParticipantActivity activity(self, DDS_PARTICIPANT_ACTIVITY_DELETE_s, DDS_FLOW_CONTROLLER_ENTITY_NAME);
    return DDS_FlowController_destroyI(controller);
}

DDS_FlowController *DDS_DomainParticipant_lookup_flowcontroller(DDS_DomainParticipant *self, const char *name)
{
    if (self == nullptr || name == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "name");
        return nullptr;
    }
    DDS_DomainParticipantActivity activity(self, DDS_PARTICIPANT_ACTIVITY_LOOKUP_FLOW_CONTROLLER_s, name);
    return DDS_FlowController_lookupI(self, name);
}

DDS_ReturnCode_t DDS_DomainParticipant_get_default_flowcontroller_property(DDS_DomainParticipant *self,
                                                                           DDS_FlowControllerProperty *property)
{
    if (self == nullptr || property == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "property");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_DomainParticipantActivity activity(self, DDS_PARTICIPANT_ACTIVITY_GET_DEFAULT_QOS_s,
                                           DDS_FLOW_CONTROLLER_ENTITY_NAME);
    return DDS_FlowControllerProperty_copy(property, &self->defaultFlowControllerProperty);
}

DDS_ReturnCode_t DDS_DomainParticipant_createBuiltinFlowControllersI(DDS_DomainParticipant *self)
{
    for (const DDS_BuiltinFlowControllerRow &row : DDS_BUILTIN_FLOW_CONTROLLERS) {
        if (DDS_FlowController_createI(self, row.name, DDS_BOOLEAN_TRUE, &row.property) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, row.name);
            return DDS_RETCODE_ERROR;
        }
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipant_deleteBuiltinFlowControllersI(DDS_DomainParticipant *self)
{
    for (const DDS_BuiltinFlowControllerRow &row : DDS_BUILTIN_FLOW_CONTROLLERS) {
        DDS_FlowController *controller = DDS_FlowController_lookupI(self, row.name);
        if (controller != nullptr && DDS_FlowController_destroyI(controller) != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_DESTRUCTION_FAILURE_s, row.name);
            return DDS_RETCODE_ERROR;
        }
    }
    return DDS_RETCODE_OK;
}

/* ---------------------------------------------------------------------------
 * Controllers defined by properties.
 */
namespace {

enum DDS_FlowControllerKeyKind { FLOW_KEY_SCHEDULING, FLOW_KEY_SIGNED, FLOW_KEY_UNSIGNED };

struct DDS_FlowControllerKeyRow {
    const char *suffix;
    DDS_FlowControllerKeyKind kind;
    size_t offset;
    const char *warning;
};

#define DDS_FLOW_KEY(SUFFIX, KIND, FIELD, WARNING)                         \
    {                                                                      \
        SUFFIX, KIND, offsetof(DDS_FlowControllerProperty, FIELD), WARNING \
    }
const DDS_FlowControllerKeyRow DDS_FLOW_CONTROLLER_KEYS[] = {
    DDS_FLOW_KEY(".scheduling_policy", FLOW_KEY_SCHEDULING, scheduling_policy, "invalid value for scheduling policy"),
    DDS_FLOW_KEY(".token_bucket.max_tokens", FLOW_KEY_SIGNED, token_bucket.max_tokens,
                 "error reading token_bucket.max_tokens"),
    DDS_FLOW_KEY(".token_bucket.tokens_added_per_period", FLOW_KEY_SIGNED, token_bucket.tokens_added_per_period,
                 "error reading token_bucket.tokens_added_per_period"),
    DDS_FLOW_KEY(".token_bucket.tokens_leaked_per_period", FLOW_KEY_SIGNED, token_bucket.tokens_leaked_per_period,
                 "error reading token_bucket.tokens_leaked_per_period"),
    DDS_FLOW_KEY(".token_bucket.period.sec", FLOW_KEY_SIGNED, token_bucket.period.sec,
                 "error reading token_bucket.period.sec"),
    DDS_FLOW_KEY(".token_bucket.period.nanosec", FLOW_KEY_UNSIGNED, token_bucket.period.nanosec,
                 "error reading token_bucket.period.nanosec"),
    DDS_FLOW_KEY(".token_bucket.bytes_per_token", FLOW_KEY_SIGNED, token_bucket.bytes_per_token,
                 "error reading token_bucket.bytes_per_token"),
};
#undef DDS_FLOW_KEY

struct DDS_FlowControllerPolicyName {
    const char *name;
    DDS_FlowControllerSchedulingPolicy policy;
};
const DDS_FlowControllerPolicyName DDS_FLOW_CONTROLLER_POLICY_NAMES[] = {
    {"RR_FLOW_CONTROLLER_SCHED_POLICY", DDS_RR_FLOW_CONTROLLER_SCHED_POLICY},
    {"DDS_RR_FLOW_CONTROLLER_SCHED_POLICY", DDS_RR_FLOW_CONTROLLER_SCHED_POLICY},
    {"ROUND_ROBIN", DDS_RR_FLOW_CONTROLLER_SCHED_POLICY},
    {"EDF_FLOW_CONTROLLER_SCHED_POLICY", DDS_EDF_FLOW_CONTROLLER_SCHED_POLICY},
    {"DDS_EDF_FLOW_CONTROLLER_SCHED_POLICY", DDS_EDF_FLOW_CONTROLLER_SCHED_POLICY},
    {"EARLIEST_DEADLINE_FIRST", DDS_EDF_FLOW_CONTROLLER_SCHED_POLICY},
    {"HPF_FLOW_CONTROLLER_SCHED_POLICY", DDS_HPF_FLOW_CONTROLLER_SCHED_POLICY},
    {"DDS_HPF_FLOW_CONTROLLER_SCHED_POLICY", DDS_HPF_FLOW_CONTROLLER_SCHED_POLICY},
    {"HIGHEST_PRIORITY_FIRST", DDS_HPF_FLOW_CONTROLLER_SCHED_POLICY},
};

void DDS_FlowController_readKeyI(DDS_FlowControllerProperty *property, const DDS_FlowControllerKeyRow &row,
                                 const char *value)
{
    void *field = (char *)property + row.offset;
    if (row.kind == FLOW_KEY_SCHEDULING) {
        for (const DDS_FlowControllerPolicyName &entry : DDS_FLOW_CONTROLLER_POLICY_NAMES) {
            if (strcmp(value, entry.name) == 0) {
                property->scheduling_policy = entry.policy;
                return;
            }
        }
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ANY_FAILURE_s, row.warning);
        return;
    }
    QELXMLContext context;
    memset(&context, 0, sizeof(context));
    if (row.kind == FLOW_KEY_SIGNED) {
        DDS_XMLHelper_str_to_int((DDS_Long *)field, value, &context);
    } else {
        DDS_XMLHelper_str_to_unsigned_int((DDS_UnsignedLong *)field, value, &context);
    }
    if (context.error) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ANY_FAILURE_s, row.warning);
    }
}

/* The longest controller name the key buffer's 32-bit length can hold with its suffixes. */
const size_t DDS_FLOW_CONTROLLER_NAME_MAX = 2147483519u;
const size_t DDS_FLOW_CONTROLLER_KEY_ROOM = 128;

/* Reads the keys of one controller and creates it or changes it; its own failures are logged where they happen. */
DDS_ReturnCode_t DDS_FlowController_setupOneI(DDS_DomainParticipant *participant, DDS_PropertyQosPolicy *properties,
                                              const char *name, size_t nameLength)
{
    DDS_FlowControllerProperty property = participant->defaultFlowControllerProperty;
    DDS_FlowController *existing = DDS_FlowController_lookupI(participant, name);
    if (existing != nullptr) {
        DDS_FlowController_get_property(existing, &property);
    }
    char *key = nullptr;
    if (QELOsapiHeap_allocateString(&key, nameLength + DDS_FLOW_CONTROLLER_KEY_ROOM) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_OUT_OF_RESOURCES_s, "flow controller property string");
        return DDS_RETCODE_ERROR;
    }
    for (const DDS_FlowControllerKeyRow &row : DDS_FLOW_CONTROLLER_KEYS) {
        int written = snprintf(key, nameLength + DDS_FLOW_CONTROLLER_KEY_ROOM + 1, "%s%s", name, row.suffix);
        if (written < 0 || (size_t)written > nameLength + DDS_FLOW_CONTROLLER_KEY_ROOM) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PARTICIPANT_LOG_CONCATENATE_FLOW_CONTROLLER);
            QELOsapiHeap_freeString(key);
            return DDS_RETCODE_ERROR;
        }
        DDS_Property_t *entry = DDS_PropertyQosPolicyHelper_lookup_property(properties, key);
        if (entry != nullptr && entry->value != nullptr) {
            DDS_FlowController_readKeyI(&property, row, entry->value);
        }
    }
    QELOsapiHeap_freeString(key);
    if (existing != nullptr) {
        DDS_FlowController_set_property(existing, &property);
    } else {
        DDS_DomainParticipant_create_flowcontroller(participant, name, &property);
    }
    return DDS_RETCODE_OK;
}

} // namespace

DDS_ReturnCode_t DDS_DomainParticipant_setup_flow_controllers(DDS_PropertyQosPolicy *properties,
                                                              DDS_DomainParticipant *self)
{
    if (self == nullptr || properties == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "property");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_Long count = DDS_PropertySeq_get_length(&properties->value);
    if (count <= 0) {
        return DDS_RETCODE_OK;
    }
    char **handled = nullptr;
    if (QELOsapiHeap_allocateArray(&handled, count, char *) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s,
                "error setting the maximum for flow controller name string sequence");
        return DDS_RETCODE_ERROR;
    }
    DDS_Long handledCount = 0;
    const size_t prefixLength = strlen(DDS_FLOW_CONTROLLER_PROPERTY_PREFIX);
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    for (DDS_Long i = 0; i < count && result == DDS_RETCODE_OK; ++i) {
        const char *propertyName = DDS_PropertySeq_get_reference(&properties->value, i)->name;
        const char *dot = propertyName != nullptr && strlen(propertyName) > prefixLength
                              ? strchr(propertyName + prefixLength, '.')
                              : nullptr;
        if (dot == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ANY_FAILURE_s, "Unexpected property. Flow controller name missing");
            continue;
        }
        size_t nameLength = (size_t)(dot - propertyName);
        if (nameLength > DDS_FLOW_CONTROLLER_NAME_MAX) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "flow controller name length must be between 0 and 2147483519");
            result = DDS_RETCODE_ERROR;
            break;
        }
        bool seen = false;
        for (DDS_Long j = 0; j < handledCount && !seen; ++j) {
            seen = strlen(handled[j]) == nameLength && strncmp(handled[j], propertyName, nameLength) == 0;
        }
        if (seen) {
            continue;
        }
        char *name = DDS_String_alloc(nameLength);
        if (name == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "error adding a new flow controller name");
            result = DDS_RETCODE_ERROR;
            break;
        }
        memcpy(name, propertyName, nameLength);
        name[nameLength] = '\0';
        handled[handledCount++] = name;
        result = DDS_FlowController_setupOneI(self, properties, name, nameLength);
    }
    for (DDS_Long j = 0; j < handledCount; ++j) {
        DDS_String_free(handled[j]);
    }
    QELOsapiHeap_freeArray(handled);
    return result;
}
