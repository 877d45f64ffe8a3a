#ifndef QEL_PRES_PSSERVICE_PSSERVICEBUILTINCHANNEL_H
#define QEL_PRES_PSSERVICE_PSSERVICEBUILTINCHANNEL_H

#include <stdint.h>

#include "cdr/Guid.h"
#include "commend/SrWriterService.h"
#include "osapi/NtpTime.h"
#include "osapi/Types.h"
#include "pres/participant/SecurityChannel.h"
#include "pres/psservice/PsServiceRemote.h"
#include "pres/readerqueue/ReaderQueueSampleInfo.h"
#include "reda/InlineList.h"

/*
 * The service's side of the participant's builtin channels: service requests
 * (locator reachability, TopicQueries) and participant generic messages
 * (authentication and crypto tokens), received as samples of the user layer
 * and turned into presentation forms by the service's forwarder.
 */
struct QELEventListener;
struct REDAFastBufferPool;
struct REDAWorker;

#define PRES_PS_SERVICE_REQUEST_TOPIC_NAME "DDSServiceRequest"
#define PRES_PS_SERVICE_REQUEST_TOPIC_QUERY 1
#define PRES_PS_SERVICE_REQUEST_LOCATOR_REACHABILITY 2

/* One reachable locator of a reachability report, a node of the pool the service lends the forwarder. */
struct PRESLocatorReachabilityNode {
    REDAInlineListNode node;
    int32_t kind;
    uint8_t address[16];
    uint32_t port;
};

/* A received reachability report: the reporting participant's prefix, a spare word, the locators it reaches. */
struct PRESLocatorReachabilitySample {
    uint32_t participantGuid[4];
    REDAInlineList locatorList;
};

/* What the crypto-tokens event carries: the kind of the tracked copy of the received message, the copy, zeros. */
struct PRESPsServiceCryptoTokenEventData {
    int32_t kind;
    void *sample;
    uint32_t spare[4]; /* zero; the generator keeps 32 bytes */
};

/* The loss probability that marks a locator unreachable; anything below it is reachable. */
#define PRES_PS_SERVICE_LOCATOR_UNREACHABLE 1.0f

/* ---- dispatch ---- */

/*
 * sampleInfo is the channel reader's PRESReaderQueueSampleInfo: only alive, valid samples are handled, and the
 * publication handle names the writer whose participant must be the one the sample speaks for.
 */
QELBool PRESPsService_dispatchLocatorReachabilitySample(PRESPsService *self, const void *sampleInfo, REDAWorker *worker,
                                                        int32_t *status, const char *topicName, int32_t kind,
                                                        const void *sample);
/* status is left alone. */
QELBool PRESPsService_dispatchLocatorReachability(PRESPsService *self, int32_t *status,
                                                  const MIGRtpsGuidPrefix *participant, const REDAInlineList *reachable,
                                                  REDAWorker *worker);
QELBool PRESPsService_updateRemoteReadersLocatorsLossProbability(PRESPsService *self,
                                                                 const MIGRtpsGuidPrefix *participant,
                                                                 const REDAInlineList *reachable, REDAWorker *worker);
QELBool PRESPsService_updateRemoteWritersLocatorLossProbability(PRESPsService *self,
                                                                const MIGRtpsGuidPrefix *participant,
                                                                const REDAInlineList *reachable, REDAWorker *worker);
/* Always true; *changed tells whether a stored probability differed from its new value (a NaN always does). */
QELBool PRESPsService_updateLocatorLossProbabilities(int32_t count, PRESPsServiceRemoteLocator *locators,
                                                     QELBool *changed, const REDAInlineList *reachable);
QELBool PRESPsService_dispatchParticipantGenericMessageSample(int32_t kind, const void *sample, const void *sampleInfo,
                                                              PRESPsService *self, const char *topicName,
                                                              REDAWorker *worker);

/* An alive instance (instance state bit 0x1) with valid data; a null info is neither. */
bool PRESPsService_isAliveValidSampleI(const PRESReaderQueueSampleInfo *info);
/*
 * Whether the sample's writer (its publication handle) belongs to the participant the sample names; a sample
 * that speaks for another participant is logged (what names the sample) and must be dropped.
 */
bool PRESPsService_isSampleFromI(const PRESReaderQueueSampleInfo *info, const MIGRtpsGuidPrefix *named,
                                 const char *what);

/* ---- locators of remote endpoints ---- */

/* The lists of a remote endpoint's record: {count, entries} for multicast, {leading word, count, entries} unicast. */
struct PRESPsServiceLocatorList {
    int32_t count;
    PRESPsServiceRemoteLocator entries[PRES_LOCATOR_LIST_MAX];
};
struct PRESPsServiceUnicastLocatorList {
    int32_t leading;
    int32_t count;
    PRESPsServiceRemoteLocator entries[PRES_LOCATOR_LIST_MAX];
};
QELBool PRESPsService_getRemoteReaderLocators(PRESPsService *self, int32_t *status, PRESPsServiceLocatorList *multicast,
                                              PRESPsServiceUnicastLocatorList *unicast, const MIGRtpsGuid *guid,
                                              REDAWorker *worker);
QELBool PRESPsService_getRemoteWriterLocators(PRESPsService *self, int32_t *status,
                                              PRESPsServiceUnicastLocatorList *unicast, const MIGRtpsGuid *guid,
                                              REDAWorker *worker);
/*
 * Appends each locator of the sequence whose loss probability is below PRES_PS_SERVICE_LOCATOR_UNREACHABLE, taking
 * nodes[*counter] onward (the caller sizes the array); the list is cleared first.
 */
void PRESPsService_collectReachableLocators(int32_t *counter, COMMENDSrWriterServiceLocatorNode *nodes,
                                            REDAInlineList *list, const PRESPsServiceRemoteLocatorSeq *locators);

/* ---- TopicQuery requests, served by the TopicQuery dispatch ---- */

QELBool PRESPsService_dispatchReceivedTopicQuerySample(PRESPsService *self, int32_t *status, const char *topicName,
                                                       int32_t kind, int32_t flag, const void *sample,
                                                       const void *sampleInfo, REDAWorker *worker);

/* ---- endpoint crypto tokens ---- */

/* The crypto-tokens event: applies a tracked tokens message and always gives it back; never re-posted. */
int32_t PRESPsService_onProcessEndpointCryptoTokens(const QELEventListener *listener, QELNtpTime *newTime,
                                                    QELNtpTime *newSnooze, const QELNtpTime *now,
                                                    const QELNtpTime *time, const QELNtpTime *snooze, void *storage,
                                                    REDAWorker *worker);
/* The event's listener record. */
#define PRES_PS_SERVICE_EVENT_PROCESS_ENDPOINT_CRYPTO_TOKENS 13

#endif
