#include "dds/domain/GroupEntityService.h"

#include "dds/domain/Publisher.h"
#include "dds/domain/Subscriber.h"
#include "dds/qos/PsServiceProperty.h"
#include "pres/psservice/PsService.h"

namespace {

void DDS_GroupEntity_placeRecordI(PRESUserObjectSettings *settings, const DDS_UserObjectSettings_t &user,
                                  size_t recordSize)
{
    const int32_t alignment = user.alignment > 0 ? user.alignment : 8;
    const size_t rounded = (recordSize + (size_t)alignment - 1) / (size_t)alignment * (size_t)alignment;
    settings->size = (int32_t)rounded + (user.size > 0 ? user.size : 0);
    settings->alignment = alignment;
}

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
    DDS_GroupEntity_placeRecordI(&property->publisherUserObject, userObjects->publisher_user_object,
                                 sizeof(DDS_Publisher));
    DDS_GroupEntity_placeRecordI(&property->subscriberUserObject, userObjects->subscriber_user_object,
                                 sizeof(DDS_Subscriber));
}

void DDS_GroupEntity_fill_finalize_listenerI(PRESPsServiceEntityFinalizeListener *listener, void *parameter)
{
    listener->writerGroup.onFinalize = DDS_GroupEntity_releasePublisherI;
    listener->writerGroup.parameter = parameter;
    listener->readerGroup.onFinalize = DDS_GroupEntity_releaseSubscriberI;
    listener->readerGroup.parameter = parameter;
}
