#ifndef QEL_PRES_PSSERVICE_PSSERVICEENDPOINTENABLEI_H
#define QEL_PRES_PSSERVICE_PSSERVICEENDPOINTENABLEI_H

#include <stdint.h>

#include <initializer_list>

#include "commend/LocalWriter.h"
#include "commend/SrWriterService.h"
#include "pres/psservice/PsServiceI.h"

/* What enabling a local writer or reader works out before it builds anything; the folder's own. */

/*
 * Points each of the protocol listeners' parameters back at the service where it does not yet. The service installs
 * them when it is made; they are written again only where missing, because the receive and event threads read
 * them while other endpoints are enabled.
 */
inline void PRESPsService_claimListenerParametersI(PRESPsService *self, std::initializer_list<void **> parameters)
{
    for (void **parameter : parameters) {
        if (*parameter != self) {
            *parameter = self;
        }
    }
}

/* Encapsulation ids a writer serializes with: plain CDR and CDR2, each in both byte orders. */
#define PRES_PS_ENCAPSULATION_CDR_BE 0
#define PRES_PS_ENCAPSULATION_CDR_LE 1
#define PRES_PS_ENCAPSULATION_CDR2_BE 6
#define PRES_PS_ENCAPSULATION_CDR2_LE 7

struct WriterHistoryOdbcPluginInitializeArg;
/*
 * What the database history's plug-in is initialized with, wherever it is registered: its event thread (periodic
 * commits and acknowledgements) runs on the service's clock and worker factory and the participant's thread factory.
 */
void PRESPsService_databaseHistorySettingsI(const PRESPsService *self, WriterHistoryOdbcPluginInitializeArg *out);

/* 7 when the writer's data representations are XCDR2 alone, else 1. */
uint16_t PRESPsService_getDefaultEncapsulationI(const PRESDataRepresentationQosPolicy *representation);

/*
 * One entry per installed transport: without settings {transport, 1, [defaultId]}; with them a transport's own
 * entry, else nothing when a default entry exists, else [defaultId]; then the default entry's ids each list lacks.
 */
void PRESPsService_fillTransportEncapsulationsI(COMMENDTransportEncapsulationInfo *out,
                                                HUVA_Transport_Plugin *const *plugins, int32_t pluginCount,
                                                const PRESTransportEncapsulationQosPolicy *settings,
                                                uint16_t defaultId);

/*
 * The distinct encapsulations the writer serializes, in order of first appearance in the settings and then in the
 * transports' lists (a transport left with the default id must find it here). Plain CDR: the flag is set and the
 * index is the last id of {0, 1, 6, 7}. *out is a heap array the caller frees; false when it cannot be had.
 */
bool PRESPsService_collectEncapsulationsI(QELEncapsulationInfo **out, int32_t *count, int32_t *plainCdr,
                                          int32_t *plainCdrIndex, const PRESTransportEncapsulationQosPolicy *settings,
                                          const COMMENDTransportEncapsulationInfo *transports, int32_t transportCount,
                                          uint16_t defaultId);

/*
 * The per-sample keep time of a writer that keeps samples for n of them: the duration in 16.16 fixed point divided
 * by n as an unsigned word; without a positive n the time is zero and the threshold -1.
 */
void PRESPsService_computeSampleKeepDurationI(QELNtpTime *kept, int32_t *threshold, const QELNtpTime *duration,
                                              int32_t n);

/* "dds.data_writer.protocol.max_inflight_sample_count" as the protocol stores it: whole 256-sample blocks. */
int32_t PRESPsService_inflightBlocksI(int32_t samples);

/* A reader's loss simulation from "%c,%d,%d,%d,"; false (word 0) when the value is absent or incomplete. */
bool PRESPsService_parseLossSimulationI(const char *value, uint32_t *word, int32_t *random);

/* Nanoseconds as an NTP fraction: the 64-bit product with 0x89705F41, bits 29 to 60. */
uint32_t PRESPsService_nanosecondsToFractionI(int32_t nanoseconds);

/* A reader's maximal samples for the type plug-in, taken in 64 bits; -1 when any input is negative or it overflows. */
int32_t PRESPsService_getReaderMaxSamplesI(int32_t maxOutstandingReads, int32_t maxInstances, int32_t maxSamples,
                                           int32_t maxTopicQueries);

/* A writer's wait-for-acknowledgement record: its fourth pointer-sized word heads its waiter list. */
#define PRES_PS_SERVICE_WAIT_FOR_ACK_WORDS 18
QELBool PRESPsService_initializeWaitForAcknowledgementBuffer(void *buffer, void *parameter);
/* The writer's pool of accepted service-request handles when it takes TopicQueries; false when it cannot be made. */
QELBool PRESPsService_createServiceRequestAcceptedHandlePool(PRESPsWriter *writer);
/* Gives back every matched TopicQuery of the list and deletes its pool; the accepted handle pool goes too. */
void PRESPsService_finalizeWriterMatchedTopicQueryList(PRESPsWriter *writer);
/* Frees the writer's encapsulation lists (a failed build is retried from fresh ones). */
void PRESPsService_releaseWriterEncapsulationsI(PRESPsWriter *writer);
/*
 * Takes the writer's sessions' writer-info entries off the list they are on. A group's list is shared by every
 * writer of the group and changed under the group's area: a destroyed writer leaves it while it holds that area,
 * before the record is finalized from another thread.
 */
void PRESPsService_unlinkWriterInfoEntriesEA(PRESPsWriter *writer);
/* Frees what enabling allocated for the writer (channel arrays, encapsulations, pools). */
void PRESPsService_finalizeWriterEnableState(PRESPsWriter *writer);

/*
 * A reliable writer's protocol settings from its reliable-writer QoS and properties: an unset fast heartbeat period
 * is the heartbeat period; an unset virtual one is the heartbeat period under a GROUP publisher (unless the writer
 * serves the persistence service), else infinite.
 */
void PRESPsService_fillReliableWriterPropertyI(COMMENDSrWriterServiceWriterProperty *property,
                                               const PRESPsWriter *writer, const PRESParticipant *participant);

/* The fields every protocol writer property shares, as enabling fills them (a property change fills them again). */
void PRESPsService_fillWriterProtocolBaseI(COMMENDAnonWriterServiceWriterProperty *base, const PRESPsService *self,
                                           const PRESPsWriter *writer);

/*
 * The largest payload the writer's protocol writers send in one message of its transports, unfragmented: what their
 * fragment size leaves of the smallest message_size_max once the RTPS overhead (and protection's) is set aside; -1
 * when the transports cannot be asked or there are none.
 */
int32_t PRESPsService_getWriterMessagePayloadMaxI(const PRESPsService *self, const PRESPsWriter *writer,
                                                  REDAWorker *worker);

/*
 * An anonymous writer's period of sending its samples by itself, from its QoS when set there (the participant
 * announcer's, its participant's liveliness assert period); else the protocol property keeps its default.
 */
struct COMMENDAnonWriterProperty;
void PRESPsService_setAnonymousAnnouncementPeriodI(COMMENDAnonWriterProperty *property, const PRESPsWriter *writer);

/* A reader's protocol property as enabling builds it (locators, fragmentation, protocol QoS); false when logged. */
struct COMMENDSrReaderServiceReliableReaderProperty;
bool PRESPsService_fillReaderProtocolPropertyI(PRESPsService *self, PRESPsReader *reader,
                                               COMMENDSrReaderServiceReliableReaderProperty *property,
                                               REDAWorker *worker);
/* "dds.data_reader.reliability.delegate_reliability" of the reader or, else, of its participant. */
bool PRESPsService_readerDelegatesReliabilityI(const PRESPsService *self, const PRESPsReader *reader);

/* Whether the writer takes TopicQueries: its TopicQuery dispatch is on. */
inline bool PRESPsService_writerTakesTopicQueriesI(const PRESPsWriter *writer)
{
    return writer->qos.topic_query_dispatch.enable != 0;
}

/* Object ids of the volatile secure message writer and reader: linked at once rather than through an event. */
#define PRES_PS_SERVICE_VOLATILE_SECURE_WRITER_ID 0xFF0202C3u
#define PRES_PS_SERVICE_VOLATILE_SECURE_READER_ID 0xFF0202C4u
/* The stateless message writer: an anonymous reader of it is not given a pre-asserted peer. */
#define PRES_PS_SERVICE_STATELESS_WRITER_ID 0x000201C3u

/* The cursor registrations enabling uses; group enabling and destruction use others of the same tables. */
#define PRES_PS_SERVICE_ENABLE_ENDPOINT_CURSOR 6
#define PRES_PS_SERVICE_ENABLE_GROUP_CURSOR 3

/*
 * Enables the endpoint the endpoint cursor is on: refused when it is being destroyed or its group is not enabled;
 * the group cursor is moved to its group. Both cursors are started and locked by the caller.
 */
QELBool PRESPsService_enableLocalEndpointOnCursorsI(PRESPsService *self, int32_t kind, REDACursor *groups,
                                                    REDACursor *endpoints, REDAWorker *worker);

/*
 * The writer and reader halves of enabling. Both run with the endpoint's area (and, for a reader, its group's)
 * held modified; recordEA is the endpoint record's area (its group's), which the protocol endpoints and a
 * publisher's asynchronous thread share. On success the entity's state is 1. What they made stays on failure; destroying the endpoint
 * releases it.
 */
bool PRESPsService_enableLocalWriterI(PRESPsService *self, PRESPsWriter *writer, PRESPsWriterGroup *group,
                                      const PRESAsynchronousPublisherQosPolicy *asynchronousPublisher,
                                      REDAExclusiveArea *recordEA, const QELNtpTime *now, REDAWorker *worker);
bool PRESPsService_enableLocalReaderI(PRESPsService *self, PRESPsReader *reader, PRESPsReaderGroup *subscriber,
                                      REDACursor *readerCursor, REDAExclusiveArea *recordEA, const QELNtpTime *now,
                                      REDAWorker *worker);

/* A GUID as 16 octets in network order, the form the type plug-in is told an endpoint by. */
inline void PRESPsService_guidToNetworkBytesI(const MIGRtpsGuid *guid, unsigned char bytes[16])
{
    const uint32_t words[4] = {guid->prefix.hostId, guid->prefix.appId, guid->prefix.instanceId, guid->objectId};
    for (int i = 0; i < 16; ++i) {
        bytes[i] = (unsigned char)(words[i / 4] >> (24 - 8 * (i % 4)));
    }
}

/*
 * Gives the type plug-in the endpoint described by info, once: its endpoint data then serializes, sizes and builds
 * the endpoint's samples. A plug-in with an attach operation that returns nothing cannot serve the endpoint.
 */
struct PRESTypePluginEndpointInfo;
bool PRESPsService_attachEndpointToTypePluginI(PRESPsService *self, PRESPsEndpointHead *head,
                                               const PRESTypePluginEndpointInfo *info, REDAWorker *worker);

#endif
