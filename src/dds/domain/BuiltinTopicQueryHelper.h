#ifndef QEL_DDS_DOMAIN_BUILTINTOPICQUERYHELPER_H
#define QEL_DDS_DOMAIN_BUILTINTOPICQUERYHELPER_H

#include "dds/domain/BuiltinChannelTypes.h"
#include "dds/domain/SampleInfo.h"
#include "dds/qos/GenericMessage.h"
#include "pres/psservice/PsServiceTopicQuery.h"

struct DDS_DataReader;

/*
 * A topic query travels as the body of a service request of service id 1.
 * These carry its data into that body and back; each failure is logged.
 */

/* One of the two constant selections (by address), or one with an expression. */
DDS_Boolean DDS_TopicQueryHelper_topic_query_selection_is_consistentI(const DDS_TopicQuerySelection *selection);
/*
 * The data a reader's query sends: guid as the original related reader, the
 * reader's topic name, a copy of the selection ("DDSSQL" when it names no
 * class) and the reader's property-change epoch as the sync sequence number.
 * 0, 1 after a logged failure, or the epoch query's code; data is finalised
 * on failure.
 */
DDS_ReturnCode_t DDS_TopicQueryHelper_initialize_topic_query_data(DDS_TopicQueryData *data, DDS_DataReader *reader,
                                                                  const DDS_TopicQuerySelection *selection,
                                                                  const DDS_GUID_t *guid);
/* Service id 1, the query's GUID as instance, the encoded data as body: 0, or 1 when it cannot be encoded. */
DDS_ReturnCode_t DDS_TopicQueryHelper_initialize_service_request(const DDS_TopicQueryData *data,
                                                                 DDS_ServiceRequest *request, const DDS_GUID_t *guid);
DDS_Boolean DDS_TopicQueryHelper_topic_query_to_octet_seq(const DDS_TopicQueryData *data, DDS_OctetSeq *octets);
/* Decodes over the sequence's length into data, whose optional class name is released first. */
DDS_Boolean DDS_TopicQueryHelper_topic_query_from_octet_seq(DDS_TopicQueryData *data, DDS_OctetSeq *octets);
/* The body of a request of service id 1 only. */
DDS_Boolean DDS_TopicQueryHelper_topic_query_data_from_service_request(DDS_TopicQueryData *data,
                                                                       DDS_ServiceRequest *request);

/*
 * The presentation form of a selection: strings copied, parameters one string
 * each, kind copied. What was converted before a failure stays for the loan
 * return to release.
 */
DDS_Boolean DDS_TopicQuerySelection_to_pres(const DDS_TopicQuerySelection *selection,
                                            PRESTopicQuerySelection *presSelection);
/*
 * A received request of service id 1 in the presentation layer's form: the
 * query's and the issuing reader's GUIDs and the request's handle always; a
 * request with data also its selection and epoch.
 */
DDS_Boolean DDS_TopicQueryBuiltinChannelPlugin_transformSampleToPres(const DDS_SampleInfo *info,
                                                                     PRESTopicQueryServiceRequest *presSample,
                                                                     const DDS_ServiceRequest *request);
/* Releases what the transform attached to the presentation sample; always TRUE. */
DDS_Boolean DDS_TopicQueryBuiltinChannelPlugin_returnPresSampleLoan(void *context,
                                                                    PRESTopicQueryServiceRequest *presSample);

#endif
