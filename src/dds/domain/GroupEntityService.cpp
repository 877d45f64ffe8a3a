#include "dds/domain/GroupEntityService.h"

#include "dds/domain/ParticipantPresentation.h"

#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/Publisher.h"
#include "dds/domain/Subscriber.h"
#include "dds/qos/PsServiceProperty.h"
#include "pres/psservice/PsService.h"

namespace {

void DDS_GroupEntity_releasePublisherI(void *parameter, void *record, REDAWorker *worker)
{
    DDS_Publisher_finalize_hookI(parameter, record, worker);
}

void DDS_GroupEntity_releaseSubscriberI(void *parameter, void *record, REDAWorker *worker)
{
    DDS_Subscriber_finalize_hookI(parameter, record, worker);
}

void DDS_GroupEntity_releaseWriterI(void *parameter, void *record, REDAWorker *worker)
{
    DDS_DataWriter_finalize_hookI(parameter, record, worker);
}

void DDS_GroupEntity_releaseReaderI(void *parameter, void *record, REDAWorker *worker)
{
    DDS_DataReader_finalize_hookI(parameter, record, worker);
}

} // namespace

void DDS_GroupEntity_place_recordsI(PRESPsServiceProperty *property, const DDS_UserObjectQosPolicy *userObjects)
{
    DDS_DomainParticipantPresentation_placeRecordI(&property->publisherUserObject, userObjects->publisher_user_object,
                                                   sizeof(DDS_Publisher));
    DDS_DomainParticipantPresentation_placeRecordI(&property->subscriberUserObject, userObjects->subscriber_user_object,
                                                   sizeof(DDS_Subscriber));
    DDS_DomainParticipantPresentation_placeRecordI(&property->dataWriterUserObject,
                                                   userObjects->data_writer_user_object, sizeof(DDS_DataWriter));
    DDS_DomainParticipantPresentation_placeRecordI(&property->dataReaderUserObject,
                                                   userObjects->data_reader_user_object, sizeof(DDS_DataReader));
}

void DDS_GroupEntity_fill_finalize_listenerI(PRESPsServiceEntityFinalizeListener *listener, void *parameter)
{
    listener->writerGroup.onFinalize = DDS_GroupEntity_releasePublisherI;
    listener->writerGroup.parameter = parameter;
    listener->readerGroup.onFinalize = DDS_GroupEntity_releaseSubscriberI;
    listener->readerGroup.parameter = parameter;
    listener->localWriter.onFinalize = DDS_GroupEntity_releaseWriterI;
    listener->localWriter.parameter = parameter;
    listener->localReader.onFinalize = DDS_GroupEntity_releaseReaderI;
    listener->localReader.parameter = parameter;
}
