#include <string.h>

#include "pres/common/PropertyQosPolicy.h"
#include "pres/participant/ParticipantI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PARTICIPANT);

/*
 * The participant's property after creation: what may change, what is stored
 * again into the participant's own buffers, and what a change sets off.
 */

namespace {

const char kParticipant[] = "Participant";

bool sameOctets(const PRESSequenceOctet &a, const PRESSequenceOctet &b)
{
    return a.length == b.length && (a.length == 0 || memcmp(a.buffer, b.buffer, (size_t)a.length) == 0);
}

/* Copies into the destination's own buffer; false when it does not fit. */
bool copyOctets(PRESSequenceOctet *destination, const PRESSequenceOctet &source)
{
    if (source.length < 0 || source.length > destination->maximum || (source.length > 0 && source.buffer == nullptr)) {
        return false;
    }
    if (source.length > 0) {
        memcpy(destination->buffer, source.buffer, (size_t)source.length);
    }
    destination->length = source.length;
    return true;
}

bool sameString(const char *a, const char *b)
{
    return strcmp(a == nullptr ? "" : a, b == nullptr ? "" : b) == 0;
}

/* A name into a 256-byte pool buffer, taken when the name appears and given back when it goes. */
bool storeName(REDAFastBufferPool *pool, char **stored, const char *name)
{
    if (name == nullptr) {
        if (*stored != nullptr) {
            REDAFastBufferPool_returnBuffer(pool, *stored);
            *stored = nullptr;
        }
        return true;
    }
    if (*stored == nullptr) {
        *stored = (char *)REDAFastBufferPool_getBuffer(pool, -1);
        if (*stored == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_BUFFER_FOR_s, kParticipant);
            return false;
        }
        (*stored)[0] = '\0';
    }
    const size_t length = strlen(name);
    if (length > PRES_PARTICIPANT_STRING_MAX) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FAILURE_s, "copyParticipantName");
        return false;
    }
    memcpy(*stored, name, length + 1);
    return true;
}

bool nameFits(const char *name)
{
    return name == nullptr || strlen(name) <= PRES_PARTICIPANT_STRING_MAX;
}

/* Whether the list's entries and text fit the stored list's slots and string area, as its copy checks them. */
bool propertiesFit(const PRESPropertyQosPolicy &stored, const PRESPropertyQosPolicy &given)
{
    if (given.length > stored.maximum || given.stringUsed > stored.stringCapacity) {
        return false;
    }
    size_t bytes = 0;
    for (uint32_t i = 0; i < given.length; ++i) {
        const PRESProperty &entry = given.entries[i];
        bytes +=
            strlen(entry.name != nullptr ? entry.name : "") + 1 + strlen(entry.value != nullptr ? entry.value : "") + 1;
    }
    return stored.stringCapacity >= 0 && bytes <= (size_t)stored.stringCapacity;
}

/*
 * Whether the change would be refused part way: it is then refused before anything is stored, or the user data or
 * properties stored before the refusal would stay and go out with the next announcement. Logged as the step that
 * would have failed logs it.
 */
bool changeIsRefused(const PRESParticipant *self, const PRESParticipantQos &given)
{
    const PRESParticipantQos &stored = self->property.qos;
    if (!sameOctets(stored.userData, given.userData) &&
        (given.userData.length < 0 || given.userData.length > stored.userData.maximum ||
         (given.userData.length > 0 && given.userData.buffer == nullptr))) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_COPY_SEQUENCE_FOR_s, kParticipant);
        return true;
    }
    if (stored.property.entries != nullptr && PRESPropertyQosPolicy_compare(&stored.property, &given.property) != 0 &&
        !propertiesFit(stored.property, given.property)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FAILURE_s, "copyPropertyPolicy");
        return true;
    }
    if (self->state == PRES_PARTICIPANT_STATE_ENABLED) {
        if (!sameString(stored.participantName.name, given.participantName.name) ||
            !sameString(stored.participantName.role_name, given.participantName.role_name)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_MODIFY_IMMUTABLE_s, kParticipant);
            return true;
        }
    } else if (!nameFits(given.participantName.name) || !nameFits(given.participantName.role_name)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FAILURE_s, "copyParticipantName");
        return true;
    }
    return false;
}

struct ImmutableWord {
    const char *name;
    size_t offset;
    size_t size;
};

#define PRES_PARTICIPANT_IMMUTABLE(NAME, FIELD)                                                             \
    {                                                                                                       \
        NAME, offsetof(PRESParticipantProperty, FIELD), sizeof(((PRESParticipantProperty *)nullptr)->FIELD) \
    }

} // namespace

QELBool PRESParticipant_storeMutableProperty(PRESParticipant *self, QELBool *changed,
                                             const PRESParticipantProperty *property)
{
    PRESParticipantQos &stored = self->property.qos;
    const PRESParticipantQos &given = property->qos;
    const PRESParticipantResourceLimits &limits = self->property.resourceLimits;
    if (limits.participantUserDataMaxLength > 0 && stored.userData.buffer == nullptr) {
        stored.userData.buffer = (DDS_Octet *)REDAFastBufferPool_getBuffer(self->userDataPool, -1);
        if (stored.userData.buffer == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_BUFFER_FOR_s, kParticipant);
            return QEL_FALSE;
        }
        stored.userData.maximum = REDAFastBufferPool_getBufferSize(self->userDataPool);
        stored.userData.length = 0;
    }
    if (limits.participantPropertyListMaxLength > 0 && stored.property.entries == nullptr) {
        char *buffer = (char *)REDAFastBufferPool_getBuffer(self->propertyListPool, -1);
        if (buffer == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_BUFFER_FOR_s, kParticipant);
            return QEL_FALSE;
        }
        memset(&stored.property, 0, sizeof(stored.property));
        stored.property.entries = (PRESProperty *)buffer;
        stored.property.maximum = (uint32_t)limits.participantPropertyListMaxLength;
        stored.property.stringArea = buffer + limits.participantPropertyListMaxLength * sizeof(PRESProperty);
        stored.property.stringCapacity = limits.participantPropertyStringMaxLength;
    }
    if (changeIsRefused(self, given)) {
        return QEL_FALSE;
    }
    if (!sameOctets(stored.userData, given.userData) && !copyOctets(&stored.userData, given.userData)) {
        /* longer than the participant's buffer: refused rather than cut or overrun */
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_COPY_SEQUENCE_FOR_s, kParticipant);
        return QEL_FALSE;
    }
    if (stored.property.entries != nullptr && PRESPropertyQosPolicy_compare(&stored.property, &given.property) != 0) {
        if (!PRESPropertyQosPolicy_copy(&stored.property, &given.property)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FAILURE_s, "copyPropertyPolicy");
            return QEL_FALSE;
        }
        stored.domainTag = PRESPropertyQosPolicy_getValue(&stored.property, "dds.domain_participant.domain_tag");
    }
    stored.autoenableCreatedEntities = given.autoenableCreatedEntities;
    if (self->state == PRES_PARTICIPANT_STATE_ENABLED) {
        if (!sameString(stored.participantName.name, given.participantName.name) ||
            !sameString(stored.participantName.role_name, given.participantName.role_name)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_MODIFY_IMMUTABLE_s, kParticipant);
            return QEL_FALSE;
        }
    } else if (!storeName(self->participantNamePool, &stored.participantName.name, given.participantName.name) ||
               !storeName(self->participantNamePool, &stored.participantName.role_name,
                          given.participantName.role_name)) {
        return QEL_FALSE;
    }
    PRESLocatorQosPolicy_copy(&self->property.defaultUnicastLocators, &property->defaultUnicastLocators);
    PRESLocatorQosPolicy_copy(&self->property.metatrafficUnicastLocators, &property->metatrafficUnicastLocators);
    PRESLocatorQosPolicy_copy(&self->property.defaultMulticastLocators, &property->defaultMulticastLocators);
    PRESLocatorQosPolicy_copy(&self->property.metatrafficMulticastLocators, &property->metatrafficMulticastLocators);
    if (changed != nullptr) {
        *changed = QEL_TRUE;
    }
    return QEL_TRUE;
}

QELBool PRESParticipant_compareImmutableProperty(PRESParticipant *self, const PRESParticipantProperty *property)
{
    static const ImmutableWord kWords[] = {
        PRES_PARTICIPANT_IMMUTABLE("protocol version", protocolVersion),
        PRES_PARTICIPANT_IMMUTABLE("vendor ID", vendorId),
        PRES_PARTICIPANT_IMMUTABLE("manager key count", managerKeyCount),
        PRES_PARTICIPANT_IMMUTABLE("manager key", managerKeys),
        PRES_PARTICIPANT_IMMUTABLE("stringTable", resourceLimits.remoteEndpoints),
        PRES_PARTICIPANT_IMMUTABLE("localTypeTable", resourceLimits.localTopics),
        PRES_PARTICIPANT_IMMUTABLE("localTopicTable", resourceLimits.localTopicTypes),
        PRES_PARTICIPANT_IMMUTABLE("topic/type table", resourceLimits.remoteEndpointTypes),
        PRES_PARTICIPANT_IMMUTABLE("remoteParticipantTable", resourceLimits.remoteParticipants),
        PRES_PARTICIPANT_IMMUTABLE("participant user data max", resourceLimits.participantUserDataMaxLength),
        PRES_PARTICIPANT_IMMUTABLE("topic data max", resourceLimits.topicDataMaxLength),
        PRES_PARTICIPANT_IMMUTABLE("participant user object size", qos.participantUserObject.size),
        PRES_PARTICIPANT_IMMUTABLE("participant user object alignment", qos.participantUserObject.alignment),
        PRES_PARTICIPANT_IMMUTABLE("topic user object size", qos.topicUserObject.size),
        PRES_PARTICIPANT_IMMUTABLE("topic user object alignment", qos.topicUserObject.alignment),
        PRES_PARTICIPANT_IMMUTABLE("product version", productVersion),
        PRES_PARTICIPANT_IMMUTABLE("plugin promiscuity kind", pluginPromiscuityKind),
        PRES_PARTICIPANT_IMMUTABLE("builtin endpoint mask", builtinEndpointMask),
        PRES_PARTICIPANT_IMMUTABLE("builtin endpoint qos mask", builtinEndpointQosMask),
        PRES_PARTICIPANT_IMMUTABLE("type code maximum serialized length", resourceLimits.typeCodeMaxSerializedLength),
        PRES_PARTICIPANT_IMMUTABLE("type object maximum serialized length",
                                   resourceLimits.typeObjectMaxSerializedLength),
        PRES_PARTICIPANT_IMMUTABLE("serialized type object dynamic allocation threshold",
                                   resourceLimits.serializedTypeObjectDynamicAllocationThreshold),
        PRES_PARTICIPANT_IMMUTABLE("type object maximum deserialized length",
                                   resourceLimits.typeObjectMaxDeserializedLength),
        PRES_PARTICIPANT_IMMUTABLE("deserialized type object dynamic allocation threshold",
                                   resourceLimits.deserializedTypeObjectDynamicAllocationThreshold),
    };
    const PRESParticipantProperty &stored = self->property;
    for (const ImmutableWord &word : kWords) {
        if (memcmp((const char *)&stored + word.offset, (const char *)property + word.offset, word.size) != 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_EQUAL_PROPERTY_s, word.name);
            return QEL_TRUE;
        }
    }
    const struct {
        const char *name;
        bool equal;
    } rest[] = {
        {"domainTag", sameString(stored.qos.domainTag, property->qos.domainTag)},
        {"transport_info_list_max_length",
         stored.resourceLimits.transportInfoListMaxLength == property->resourceLimits.transportInfoListMaxLength},
        {"vendor builtin endpoint mask", stored.vendorBuiltinEndpointMask == property->vendorBuiltinEndpointMask},
        {"NULL-ness of com.qel.serv.load_plugins", (stored.securityEnabled != 0) == (property->securityEnabled != 0)},
        {"service kind", stored.qos.serviceKind == property->qos.serviceKind},
    };
    for (const auto &entry : rest) {
        if (!entry.equal) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_EQUAL_PROPERTY_s, entry.name);
            return QEL_TRUE;
        }
    }
    return QEL_FALSE;
}

QELBool PRESParticipant_setProperty(PRESParticipant *self, int32_t *status, const PRESParticipantProperty *property,
                                    REDAWorker *worker)
{
    *status = PRES_PARTICIPANT_RETCODE_ERROR;
    if (PRESParticipant_compareImmutableProperty(self, property)) {
        *status = PRES_PARTICIPANT_RETCODE_INCONSISTENT;
        return QEL_FALSE;
    }
    if (!PRESParticipant_enterTableEAI(self, worker)) {
        return QEL_FALSE;
    }
    QELBool ok = PRESParticipant_storeMutableProperty(self, nullptr, property);
    if (ok && self->state == PRES_PARTICIPANT_STATE_ENABLED) {
        if (self->configListener != nullptr && self->configListener->onPropertyChanged != nullptr) {
            self->configListener->onPropertyChanged(self->configListener->param, &self->guid, &self->property, worker);
        }
        /* the trusted state hashes what the participant announces, which the change has just changed */
        if (!PRESParticipant_updateTrustedState(self)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FAILURE_s, "update trusted state");
            ok = QEL_FALSE;
        }
    }
    if (!REDAWorker_leaveExclusiveArea(worker, nullptr, self->tableEA)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GIVE_SEMAPHORE);
        return QEL_FALSE;
    }
    if (ok) {
        *status = PRES_PARTICIPANT_RETCODE_OK;
    }
    return ok;
}

QELBool PRESParticipant_getProperty(PRESParticipant *self, PRESParticipantProperty *property, REDAWorker *worker)
{
    if (!REDAWorker_enterExclusiveArea(worker, nullptr, self->tableEA)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_TAKE_SEMAPHORE);
        return QEL_FALSE;
    }
    /* the caller's own buffers stay; the participant's contents go into those the caller supplied */
    const PRESSequenceOctet userData = property->qos.userData;
    const PRESPropertyQosPolicy list = property->qos.property;
    const PRESEntityNameQosPolicy names = property->qos.participantName;
    const PRESTransportInfoSeq transportInfo = property->transportInfo;
    const PRESParticipantQos &stored = self->property.qos;
    *property = self->property;
    property->qos.userData = userData;
    property->qos.property = list;
    property->qos.participantName = names;
    property->transportInfo = transportInfo;
    property->qos.domainTag = nullptr;
    QELBool ok = QEL_TRUE;
    if (userData.buffer != nullptr && !copyOctets(&property->qos.userData, stored.userData)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_COPY_SEQUENCE_FOR_s, kParticipant);
        ok = QEL_FALSE;
    } else if (list.entries != nullptr && stored.property.entries != nullptr &&
               !PRESPropertyQosPolicy_copy(&property->qos.property, &stored.property)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FAILURE_s, "copyPropertyPolicy");
        ok = QEL_FALSE;
    } else if (transportInfo.elements != nullptr) {
        if (self->property.transportInfo.length > transportInfo.maximum) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FAILURE_s, "PRESTransportInfoSeq_copy");
            ok = QEL_FALSE;
        } else {
            memcpy(transportInfo.elements, self->property.transportInfo.elements,
                   (size_t)self->property.transportInfo.length * sizeof(PRESTransportInfo));
            property->transportInfo.length = self->property.transportInfo.length;
        }
    }
    if (ok && list.entries != nullptr) {
        property->qos.domainTag =
            PRESPropertyQosPolicy_getValue(&property->qos.property, "dds.domain_participant.domain_tag");
    }
    /* names go into caller buffers of a participant name's size */
    const char *const sources[] = {stored.participantName.name, stored.participantName.role_name};
    char *const destinations[] = {names.name, names.role_name};
    for (int i = 0; ok && i < 2; ++i) {
        if (destinations[i] != nullptr) {
            const char *source = sources[i] == nullptr ? "" : sources[i];
            memcpy(destinations[i], source, strlen(source) + 1);
        }
    }
    if (!REDAWorker_leaveExclusiveArea(worker, nullptr, self->tableEA)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GIVE_SEMAPHORE);
        return QEL_FALSE;
    }
    return ok;
}
