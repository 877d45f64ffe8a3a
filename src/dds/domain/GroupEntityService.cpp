#include "dds/domain/GroupEntityService.h"

#include "dds/domain/ParticipantPresentation.h"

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

} // namespace

void DDS_GroupEntity_place_recordsI(PRESPsServiceProperty *property, const DDS_UserObjectQosPolicy *userObjects)
{
    DDS_DomainParticipantPresentation_placeRecordI(&property->publisherUserObject, userObjects->publisher_user_object,
                                                   sizeof(DDS_Publisher));
    DDS_DomainParticipantPresentation_placeRecordI(&property->subscriberUserObject, userObjects->subscriber_user_object,
                                                   sizeof(DDS_Subscriber));
}

void DDS_GroupEntity_fill_finalize_listenerI(PRESPsServiceEntityFinalizeListener *listener, void *parameter)
{
    listener->writerGroup.onFinalize = DDS_GroupEntity_releasePublisherI;
    listener->writerGroup.parameter = parameter;
    listener->readerGroup.onFinalize = DDS_GroupEntity_releaseSubscriberI;
    listener->readerGroup.parameter = parameter;
}
