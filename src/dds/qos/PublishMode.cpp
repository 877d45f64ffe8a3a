#include <string.h>

#include "dds/infrastructure/String.h"
#include "dds/qos/PolicyEnumNames.h"
#include "dds/qos/PolicyHelpers.h"
#include "dds/qos/PolicyLog.h"
#include "dds/qos/Publishing.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE);

char DDS_DEFAULT_FLOW_CONTROLLER_NAME[] = "DDS_DEFAULT_FLOW_CONTROLLER_NAME";
char DDS_FIXED_RATE_FLOW_CONTROLLER_NAME[] = "DDS_FIXED_RATE_FLOW_CONTROLLER_NAME";
char DDS_ON_DEMAND_FLOW_CONTROLLER_NAME[] = "DDS_ON_DEMAND_FLOW_CONTROLLER_NAME";

static const char *const DDS_BUILTIN_FLOW_CONTROLLER_NAMES[] = {
    DDS_DEFAULT_FLOW_CONTROLLER_NAME, DDS_FIXED_RATE_FLOW_CONTROLLER_NAME, DDS_ON_DEMAND_FLOW_CONTROLLER_NAME};

static QELBool DDS_FlowControllerName_isBuiltinPointerI(const char *name)
{
    for (const char *builtin : DDS_BUILTIN_FLOW_CONTROLLER_NAMES) {
        if (name == builtin) {
            return QEL_TRUE;
        }
    }
    return QEL_FALSE;
}

void DDS_PublishModeQosPolicy_free_flow_controller_nameI(DDS_PublishModeQosPolicy *self)
{
    if (self->flow_controller_name != nullptr && !DDS_FlowControllerName_isBuiltinPointerI(self->flow_controller_name)) {
        DDS_String_free(self->flow_controller_name);
    }
    self->flow_controller_name = nullptr;
}

void DDS_PublishModeQosPolicy_initialize(DDS_PublishModeQosPolicy *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    self->kind = DDS_SYNCHRONOUS_PUBLISH_MODE_QOS;
    self->flow_controller_name = DDS_DEFAULT_FLOW_CONTROLLER_NAME;
    self->priority = DDS_PUBLICATION_PRIORITY_UNDEFINED;
}

void DDS_PublishModeQosPolicy_get_default(DDS_PublishModeQosPolicy *self)
{
    DDS_PublishModeQosPolicy_free_flow_controller_nameI(self);
    DDS_PublishModeQosPolicy_initialize(self);
}

void DDS_PublishModeQosPolicy_finalize(DDS_PublishModeQosPolicy *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    DDS_PublishModeQosPolicy_free_flow_controller_nameI(self);
}

DDS_PublishModeQosPolicy *DDS_PublishModeQosPolicy_copy(DDS_PublishModeQosPolicy *self,
                                                        const DDS_PublishModeQosPolicy *src)
{
    if (!DDS_QosPolicy_copy_arguments_validI(__func__, self, src, "src")) {
        return nullptr;
    }
    if (self == src) {
        return self;
    }
    self->kind = src->kind;
    self->priority = src->priority;
    DDS_PublishModeQosPolicy_free_flow_controller_nameI(self);
    if (src->flow_controller_name != nullptr) {
        self->flow_controller_name = DDS_String_dup(src->flow_controller_name);
        if (self->flow_controller_name == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "flow_controller_name");
            return nullptr;
        }
    }
    return self;
}

DDS_Boolean DDS_PublishModeQosPolicy_equals(const DDS_PublishModeQosPolicy *left,
                                            const DDS_PublishModeQosPolicy *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right;
    }
    if (left->kind != right->kind || left->priority != right->priority) {
        return DDS_BOOLEAN_FALSE;
    }
    if (left->flow_controller_name == nullptr || right->flow_controller_name == nullptr) {
        return left->flow_controller_name == right->flow_controller_name;
    }
    return strcmp(left->flow_controller_name, right->flow_controller_name) == 0;
}

/* Custom controllers are declared through properties whose names begin with the controller's name. */
static QELBool DDS_PublishModeQosPolicy_isDeclaredI(const char *name, const DDS_PropertyQosPolicy *properties)
{
    for (const char *builtin : DDS_BUILTIN_FLOW_CONTROLLER_NAMES) {
        if (strcmp(name, builtin) == 0) {
            return QEL_TRUE;
        }
    }
    if (properties == nullptr) {
        return QEL_FALSE;
    }
    DDS_PropertySeq *list = (DDS_PropertySeq *)&properties->value;
    DDS_Long length = DDS_PropertySeq_get_length(list);
    size_t nameLength = strlen(name);
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_Property_t *property = DDS_PropertySeq_get_reference(list, i);
        if (property->name != nullptr && strncmp(property->name, name, nameLength) == 0) {
            return QEL_TRUE;
        }
    }
    return QEL_FALSE;
}

static PRESFlowController *DDS_PublishModeQosPolicy_lookupI(DDS_DomainParticipant *participant, const char *name)
{
    const DDS_ParticipantServices *services = DDS_ParticipantServices_get();
    const PRESParticipantServices *presentationServices = PRESParticipantServices_get();
    if (services->DDS_DomainParticipant_get_presentation_participantI == nullptr ||
        services->DDS_DomainParticipant_get_worker_per_threadI == nullptr ||
        presentationServices->PRESParticipant_lookupFlowController == nullptr) {
        return nullptr;
    }
    return presentationServices->PRESParticipant_lookupFlowController(
        services->DDS_DomainParticipant_get_presentation_participantI(participant), nullptr, name,
        services->DDS_DomainParticipant_get_worker_per_threadI(participant));
}

DDS_Boolean DDS_PublishModeQosPolicy_is_consistentI(const DDS_PublishModeQosPolicy *self,
                                                    DDS_DomainParticipant *participant,
                                                    const DDS_PropertyQosPolicy *properties)
{
    if ((participant != nullptr || properties != nullptr) && self->kind == DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS &&
        self->flow_controller_name != nullptr && self->flow_controller_name[0] != '\0') {
        QELBool found = participant != nullptr
                            ? DDS_PublishModeQosPolicy_lookupI(participant, self->flow_controller_name) != nullptr
                            : DDS_PublishModeQosPolicy_isDeclaredI(self->flow_controller_name, properties);
        if (!found) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s, "flow_controller_name not found");
            return DDS_BOOLEAN_FALSE;
        }
    }
    if (self->kind != DDS_SYNCHRONOUS_PUBLISH_MODE_QOS && self->kind != DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s, "kind");
        return DDS_BOOLEAN_FALSE;
    }
    if (self->priority != DDS_PUBLICATION_PRIORITY_UNDEFINED && self->kind == DDS_SYNCHRONOUS_PUBLISH_MODE_QOS) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s,
                "prioritized samples publication must be asynchronous publish kind");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_PublishModeQosPolicy_to_presentation_qos_policy(const DDS_PublishModeQosPolicy *self,
                                                         PRESPublishModeQosPolicy *dst,
                                                         DDS_DomainParticipant *participant)
{
    if (self->kind != DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS) {
        dst->flowController = nullptr;
        return;
    }
    QELBool useDefault = self->flow_controller_name == nullptr || self->flow_controller_name[0] == '\0';
    const char *name = useDefault ? DDS_DEFAULT_FLOW_CONTROLLER_NAME : self->flow_controller_name;
    dst->flowController = participant != nullptr ? DDS_PublishModeQosPolicy_lookupI(participant, name) : nullptr;
    if (dst->flowController != nullptr) {
        dst->priority = self->priority;
        return;
    }
    if ((QELLogModuleMasks_getVerbosity(DDSLog_g_masks) & QEL_LOG_LEVEL_ERROR) != 0) {
        if (useDefault) {
            QELLog_debugPrint("%s: default flow controller not found\n", __func__);
        } else {
            QELLog_debugPrint("%s: flow controller name '%s' not found\n", __func__, name);
        }
    }
}

const DDS_QosEnumName DDS_PUBLISH_MODE_KIND_NAMES[] = {
    {DDS_SYNCHRONOUS_PUBLISH_MODE_QOS, "SYNCHRONOUS_PUBLISH_MODE_QOS"},
    {DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS, "ASYNCHRONOUS_PUBLISH_MODE_QOS"},
};

/* Priorities with names; every other value is written in decimal. */
static const DDS_QosEnumName DDS_PUBLICATION_PRIORITY_NAMES[] = {
    {DDS_PUBLICATION_PRIORITY_AUTOMATIC, "PUBLICATION_PRIORITY_AUTOMATIC"},
    {DDS_PUBLICATION_PRIORITY_UNDEFINED, "PUBLICATION_PRIORITY_UNDEFINED"},
};

void DDS_PublicationPriority_saveI(const char *name, DDS_Long priority, QELXMLSaveContext *context)
{
    const char *text = DDS_QosEnumName_lookup(DDS_PUBLICATION_PRIORITY_NAMES,
                                              sizeof(DDS_PUBLICATION_PRIORITY_NAMES) /
                                                  sizeof(DDS_PUBLICATION_PRIORITY_NAMES[0]),
                                              priority);
    if (text != nullptr) {
        DDS_XMLHelper_save_string(name, text, context);
    } else {
        DDS_XMLHelper_save_int(name, priority, context);
    }
}

void DDS_PublishModeQosPolicy_save(const char *name, const DDS_PublishModeQosPolicy *self,
                                   const DDS_PublishModeQosPolicy *base, QELXMLSaveContext *context)
{
    if (context->error) {
        return;
    }
    if (base != nullptr && DDS_PublishModeQosPolicy_equals(self, base)) {
        return;
    }
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_OPEN_ELEMENT, context);
    const char *kind = DDS_QosEnumName_lookup(
        DDS_PUBLISH_MODE_KIND_NAMES, sizeof(DDS_PUBLISH_MODE_KIND_NAMES) / sizeof(DDS_PUBLISH_MODE_KIND_NAMES[0]),
        self->kind);
    if (kind == nullptr) {
        DDS_QosPolicy_logInconsistentEntityI(__func__, name, "kind", context);
        return;
    }
    DDS_XMLHelper_save_string("kind", kind, context);
    DDS_XMLHelper_save_string("flow_controller_name", self->flow_controller_name, context);
    DDS_PublicationPriority_saveI("priority", self->priority, context);
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_CLOSE_ELEMENT, context);
}
