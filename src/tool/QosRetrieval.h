#ifndef QEL_TOOL_QOSRETRIEVAL_H
#define QEL_TOOL_QOSRETRIEVAL_H

#include "dds/infrastructure/Types.h"
#include "tool/Arguments.h"

#include "dds/factory/DomainParticipantFactory.h"

/*
 * Per-kind writers: fetch the QoS of the kind once, from the named profile
 * or from the kind's library defaults, and give it as XML text (*xmlText, a
 * DDS string for the caller). False, with the reason printed, on failure.
 */
DDS_Boolean writeDataWriterQos(DDS_DomainParticipantFactory *factory, const char *libraryName,
                               const char *profileName, const char *topicName, char **xmlText);
DDS_Boolean writeDataReaderQos(DDS_DomainParticipantFactory *factory, const char *libraryName,
                               const char *profileName, const char *topicName, char **xmlText);
DDS_Boolean writeTopicQos(DDS_DomainParticipantFactory *factory, const char *libraryName, const char *profileName,
                          const char *topicName, char **xmlText);
DDS_Boolean writePublisherQos(DDS_DomainParticipantFactory *factory, const char *libraryName,
                              const char *profileName, char **xmlText);
DDS_Boolean writeSubscriberQos(DDS_DomainParticipantFactory *factory, const char *libraryName,
                               const char *profileName, char **xmlText);
DDS_Boolean writeParticipantQos(DDS_DomainParticipantFactory *factory, const char *libraryName,
                                const char *profileName, char **xmlText);

/* Dispatches on the requested tag to its per-kind writer. */
DDS_Boolean writeQosForTag(const QosToolArguments *arguments, char **xmlText);

#endif
