#include <stdint.h>

#include "dds/domain/ContentFilteredTopic.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/Entity.h"
#include "dds/infrastructure/ReturnCode.h"
#include "pres/participant/Participant.h"

DDS_ReturnCode_t DDS_ContentFilteredTopic_associate_readerI(DDS_Entity *entity, DDS_TopicDescription *description,
                                                            DDS_DataReader *reader)
{
    if (entity == nullptr || description == nullptr || reader == nullptr ||
        description->kind != DDS_TOPIC_DESCRIPTION_KIND_CONTENT_FILTERED_TOPIC) {
        return DDS_RETCODE_ERROR;
    }
    int32_t status = 0;
    return PRESContentFilteredTopic_associateReader(
               static_cast<PRESContentFilteredTopic *>(description->presentation_topic), reader->presentation_reader,
               &status, DDS_Entity_get_workerI(entity))
               ? DDS_RETCODE_OK
               : DDS_RETCODE_ERROR;
}
