#ifndef QEL_DDS_DOMAIN_BUILTINTOPICQUERYHELPER_H
#define QEL_DDS_DOMAIN_BUILTINTOPICQUERYHELPER_H

#include "dds/domain/BuiltinChannelTypes.h"
#include "dds/qos/GenericMessage.h"

struct DDS_DataReader;
struct DDS_TopicQuery;

/*
 * A topic query travels as the body of a service request of service id 1.
 * These carry its data into that body and back; each failure is logged.
 */

/* One of the two constant selections (by address), or one with an expression. */
DDS_Boolean DDS_TopicQueryHelper_topic_query_selection_is_consistentI(const DDS_TopicQuerySelection *selection);
/*
 * The data a reader's query announces: a copy of the selection, the reader's topic name and the reader's GUID as
 * the original related reader. 0, or 1 (logged) when a copy fails; data is finalised by the caller either way.
 */
DDS_ReturnCode_t DDS_TopicQueryHelper_initialize_topic_query_data(DDS_TopicQueryData *data, DDS_DataReader *reader,
                                                                  const DDS_TopicQuerySelection *selection,
                                                                  DDS_TopicQuery *topicQuery);
/* Service id 1, the query's GUID as instance, the encoded data as body: 0, or 1 when it cannot be encoded. */
DDS_ReturnCode_t DDS_TopicQueryHelper_initialize_service_request(const DDS_TopicQueryData *data,
                                                                 DDS_ServiceRequest *request, const DDS_GUID_t *guid);
DDS_Boolean DDS_TopicQueryHelper_topic_query_to_octet_seq(const DDS_TopicQueryData *data, DDS_OctetSeq *octets);
/* Decodes over the sequence's length into data, whose optional class name is released first. */
DDS_Boolean DDS_TopicQueryHelper_topic_query_from_octet_seq(DDS_TopicQueryData *data, DDS_OctetSeq *octets);
/* The body of a request of service id 1 only. */
DDS_Boolean DDS_TopicQueryHelper_topic_query_data_from_service_request(DDS_TopicQueryData *data,
                                                                       DDS_ServiceRequest *request);

#endif
