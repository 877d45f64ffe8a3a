#ifndef QEL_TESTS_SUPPORT_QOSCHANGE_H
#define QEL_TESTS_SUPPORT_QOSCHANGE_H

/*
 * Changes of an existing writer's, reader's, publisher's or subscriber's QoS through its presentation property, as
 * an application's change reaches that layer: the property is read back from the endpoint or group (with room for
 * every variable part the participant allows), adjusted, and set again. Each returns the change's presentation
 * status: PRES_PS_SERVICE_RETCODE_OK when it was taken, else what the refusal reported (-1 when the property could
 * not even be read).
 */
#include <stdio.h>
#include <string.h>

#include <functional>
#include <memory>

#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/ParticipantLocatorUpdate.h"
#include "dds/qos/DataReaderQos.h"
#include "dds/qos/DataWriterQos.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/PresentationEndpointQos.h"
#include "dds/qos/PublisherQos.h"
#include "dds/qos/SubscriberQos.h"
#include "pres/participant/Participant.h"
#include "pres/participant/ServiceArguments.h"
#include "pres/psservice/PsService.h"

/* What an adjustment says: set the adjusted property, or only look at it. */
enum class QosChangeDo { Set, Look };

inline DDS_EntityQosPresentationCapacity QosChange_capacity(DDS_DomainParticipant *participant, bool writer)
{
    return DDS_DomainParticipant_endpoint_capacityI(participant, writer);
}

/* The status of a set that was to be made (none when only looked): OK when taken, else the reason it gave. */
inline int32_t QosChange_set(QosChangeDo what, const std::function<QELBool(int32_t *)> &set)
{
    if (what == QosChangeDo::Look)
        return PRES_PS_SERVICE_RETCODE_OK;
    int32_t reason = PRES_PS_SERVICE_RETCODE_OK;
    if (set(&reason))
        return PRES_PS_SERVICE_RETCODE_OK;
    return reason == PRES_PS_SERVICE_RETCODE_OK ? PRES_PS_SERVICE_RETCODE_ERROR : reason;
}

/* The writer's property adjusted as adjust says; adjust may only look (QosChangeDo::Look, nothing is set). */
inline int32_t QosChange_writer(DDS_DomainParticipant *participant, DDS_DataWriter *writer,
                                const std::function<QosChangeDo(PRESPsWriterQos &)> &adjust)
{
    PRESService *service = &participant->service.service->table;
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    std::unique_ptr<PRESPsWriterProperty> property(new PRESPsWriterProperty);
    memset(property.get(), 0, sizeof(*property));
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    const DDS_EntityQosPresentationCapacity capacity = QosChange_capacity(participant, true);
    int32_t status = -1;
    if (DDS_DataWriterQos_setup_presentation_qosI(&qos, &property->qos, &capacity) == DDS_RETCODE_OK &&
        PRESPsService_getLocalEndpointProperty(service, property.get(), writer->presentation_writer, worker)) {
        status = QosChange_set(adjust(property->qos), [&](int32_t *reason) {
            return PRESPsService_setLocalEndpointProperty(service, reason, writer->presentation_writer, property.get(),
                                                          worker);
        });
    }
    DDS_DataWriterQos_cleanup_presentation_qosI(&property->qos);
    DDS_DataWriterQos_finalize(&qos);
    return status;
}

/* The reader's property adjusted as adjust says; adjust may only look. */
inline int32_t QosChange_reader(DDS_DomainParticipant *participant, DDS_DataReader *reader,
                                const std::function<QosChangeDo(PRESPsReaderQos &)> &adjust)
{
    PRESService *service = &participant->service.service->table;
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    std::unique_ptr<PRESPsReaderProperty> property(new PRESPsReaderProperty);
    memset(property.get(), 0, sizeof(*property));
    DDS_DataReaderQos qos;
    DDS_DataReaderQos_initialize(&qos);
    const DDS_EntityQosPresentationCapacity capacity = QosChange_capacity(participant, false);
    int32_t status = -1;
    if (DDS_DataReaderQos_setup_presentation_qosI(&qos, &property->qos, &capacity) == DDS_RETCODE_OK &&
        PRESPsService_getLocalEndpointProperty(service, property.get(), reader->presentation_reader, worker)) {
        status = QosChange_set(adjust(property->qos), [&](int32_t *reason) {
            return PRESPsService_setLocalEndpointProperty(service, reason, reader->presentation_reader, property.get(),
                                                          worker);
        });
    }
    DDS_DataReaderQos_cleanup_presentation_qosI(&property->qos);
    DDS_DataReaderQos_finalize(&qos);
    return status;
}

/* The participant's presentation property adjusted as adjust says; adjust may only look. */
inline int32_t QosChange_participant(DDS_DomainParticipant *participant,
                                     const std::function<QosChangeDo(PRESParticipantProperty &)> &adjust)
{
    PRESParticipant *presentation = DDS_DomainParticipant_get_presentation_participantI(participant);
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    std::unique_ptr<PRESParticipantProperty> property(new PRESParticipantProperty);
    memset(property.get(), 0, sizeof(*property));
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    const DDS_DomainParticipantCachedLimits &limits = participant->cachedLimits;
    int32_t status = -1;
    if (DDS_DomainParticipantQos_setup_presentation_qosI(
            &qos, property.get(), limits.participant_user_data_max_length, limits.participant_property_list_max_length,
            limits.participant_property_string_max_length) == DDS_RETCODE_OK &&
        PRESParticipant_getProperty(presentation, property.get(), worker)) {
        status = QosChange_set(adjust(*property), [&](int32_t *reason) {
            return PRESParticipant_setProperty(presentation, reason, property.get(), worker);
        });
    }
    DDS_DomainParticipantQos_cleanup_presentation_qosI(property.get());
    DDS_DomainParticipantQos_finalize(&qos);
    return status;
}

/* The parts of a group property the changes below give room for. */
struct QosChangeGroupRoom {
    char partition[256];
    DDS_Octet groupData[256];
};

/*
 * The publisher's (publisher true) or subscriber's group property adjusted as adjust says, which gets the
 * property's partition (names joined by ',') and group data to change in place, within the room given.
 */
inline int32_t QosChange_group(DDS_DomainParticipant *participant, PRESPsGroupEntity *group, bool publisher,
                               const std::function<QosChangeDo(PRESPartitionQosPolicy &, PRESSequenceOctet &)> &adjust)
{
    PRESService *service = &participant->service.service->table;
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    QosChangeGroupRoom room;
    memset(&room, 0, sizeof(room));
    const auto change = [&](auto *property) -> int32_t {
        memset(property, 0, sizeof(*property));
        property->groupData = {(DDS_Long)sizeof(room.groupData), 0, room.groupData};
        property->partition = {(DDS_Long)sizeof(room.partition), 0, room.partition};
        if (!PRESPsService_getGroupProperty(service, property, &group->head, worker))
            return -1;
        return QosChange_set(adjust(property->partition, property->groupData), [&](int32_t *reason) {
            return PRESPsService_setGroupProperty(service, reason, &group->head, property, worker);
        });
    };
    if (publisher) {
        PRESPsWriterGroupProperty property;
        return change(&property);
    }
    PRESPsReaderGroupProperty property;
    return change(&property);
}

/* The text as the octets' contents; false when their room cannot hold it. */
inline bool QosChange_putText(PRESSequenceOctet &octets, const char *text)
{
    const size_t length = strlen(text);
    if (octets.buffer == nullptr || (DDS_Long)length > octets.maximum)
        return false;
    memcpy(octets.buffer, text, length);
    octets.length = (DDS_Long)length;
    return true;
}

/* The group's partition set to the names given (joined by ','; "" for none). */
inline int32_t QosChange_partition(DDS_DomainParticipant *participant, PRESPsGroupEntity *group, bool publisher,
                                   const char *names)
{
    return QosChange_group(participant, group, publisher,
                           [names](PRESPartitionQosPolicy &partition, PRESSequenceOctet &) {
                               snprintf(partition.buffer, (size_t)partition.maximum, "%s", names);
                               partition.length = (DDS_Long)strlen(partition.buffer);
                               return QosChangeDo::Set;
                           });
}

#endif
