#ifndef QEL_DDS_DOMAIN_TOPICQUERY_H
#define QEL_DDS_DOMAIN_TOPICQUERY_H

#include "dds/domain/BuiltinChannelTypes.h"
#include "dds/domain/InstanceHandle.h"
#include "dds/infrastructure/Types.h"

struct DDS_DataReader;
struct DDS_ServiceRequest;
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

/*
 * Announces the query on the participant's service-request writer (the protected one for a protected reader) and
 * keeps the announced instance's handle in it; selection NULL takes the query's own. 0, or the failure's code.
 */
DDS_ReturnCode_t DDS_DataReader_announce_topic_query(DDS_DataReader *self, DDS_TopicQuery *topicQuery,
                                                     const DDS_TopicQuerySelection *selection);
/* Fills an initialised service request with the query's data under its GUID: 0, or the failure's code. */
DDS_ReturnCode_t DDS_DataReader_initialize_service_request_for_topic_query(DDS_DataReader *self,
                                                                           DDS_ServiceRequest *request,
                                                                           DDS_TopicQuery *topicQuery,
                                                                           const DDS_TopicQuerySelection *selection);
/* Withdraws the announcement by disposing its instance; a query never announced gives 0 and sends nothing. */
DDS_ReturnCode_t DDS_DataReader_dispose_topic_query(DDS_DataReader *self, DDS_TopicQuery *topicQuery);

/*
 * The factory's topic-query hooks: enabling announces the query on its reader (1, or 0 logged); releasing withdraws
 * the announcement, then tells the entity-release listener's topic-query callback with the query's user object.
 * The query's memory stays its creator's.
 */
DDS_Boolean DDS_DataReader_enable_topic_queryI(void *hookParameter, void *topicQuery, void *worker);
DDS_Boolean DDS_DataReader_finalize_topic_query(void *hookParameter, void *topicQuery, void *value);

#endif
