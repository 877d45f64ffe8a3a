#ifndef QEL_DDS_DOMAIN_TOPICQUERY_H
#define QEL_DDS_DOMAIN_TOPICQUERY_H

#include "dds/domain/BuiltinChannelTypes.h"
#include "dds/domain/InstanceHandle.h"
#include "dds/infrastructure/Types.h"

struct DDS_DataReader;
struct PRESTopicQuery;

/*
 * A reader's query for the history of the writers it matches. Its GUID and
 * selection live in the presentation topic query behind it.
 */
struct DDS_TopicQuery {
    DDS_InstanceHandle_t handle; /* of its announcing service request; nil until announced */
    void *user_object;
    DDS_DataReader *reader;
    PRESTopicQuery *presentation_topic_query;
};

/* 0, or 3 (BAD_PARAMETER) for a NULL argument. */
DDS_ReturnCode_t DDS_TopicQuery_get_guid(DDS_TopicQuery *self, DDS_GUID_t *guid);
/*
 * Copies the query's selection into an initialised one, the parameters one
 * element each: 0, 3 for a NULL argument, 5 when a string cannot be copied,
 * or the parameter copy's code. A failure finalises the selection.
 */
DDS_ReturnCode_t DDS_TopicQuery_get_selection(DDS_TopicQuery *self, DDS_TopicQuerySelection *selection);

#endif
