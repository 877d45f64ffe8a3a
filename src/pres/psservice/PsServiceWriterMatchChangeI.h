#ifndef QEL_PRES_PSSERVICE_PSSERVICEWRITERMATCHCHANGEI_H
#define QEL_PRES_PSSERVICE_PSSERVICEWRITERMATCHCHANGEI_H

#include "commend/SrWriterService.h"
#include "pres/psservice/PsServiceI.h"
#include "pres/psservice/PsServiceMatch.h"

/* The reader locators as the protocol services take them: a list for the reliable one, arrays for the others. */
#define PRES_PS_SERVICE_MATCH_CHANGE_LOCATORS_MAX 16
struct PRESPsServiceMatchChangeLocators {
    QELNetioLocator locators[PRES_PS_SERVICE_MATCH_CHANGE_LOCATORS_MAX];
    COMMENDSrWriterServiceLocatorNode nodes[PRES_PS_SERVICE_MATCH_CHANGE_LOCATORS_MAX];
    REDAInlineList list;
    int32_t count;
};
/*
 * What a modification of "pres writer matching remote reader" shares between
 * its steps for one local writer and one remote reader: the cursors, both
 * endpoints, the match record and the working values of its filter and
 * channel steps. Two callers fill it: a remote reader that changed and a
 * local writer that changed; `byRemoteReader` tells which.
 */
struct PRESPsServiceWriterMatchChange {
    PRESPsService *self;
    REDAWorker *worker;
    bool byRemoteReader;
    REDACursor *writerCursor;
    REDACursor *matchCursor;
    REDACursor *readerCursor;
    REDACursor *filteredCursor;

    PRESPsWriter *writer;
    uint32_t writerKey[2];
    MIGRtpsGuid writerGuid;
    DDS_TypeCode *typeCode;
    char typeName[256];

    MIGRtpsGuid readerGuid;
    REDAWeakReference readerRef;
    const PRESPsServiceRemoteReaderRO *readerRO;
    const PRESPsServiceRemoteReaderRW *readerRW;

    PRESPsServiceMatchRW *match;
    PRESPsServiceMatchKey matchKey;
    REDAWeakReference matchRef;
    /* The channel results of the evaluation before this one (given back to the pool after the record). */
    PRESPsServiceMatchSessionFilters previousFilters;
    /* Whether the match was compatible before this modification. */
    bool wasCompatible;
    /* Result of the channel filter test; 1 when the writer's channels were not evaluated. */
    int32_t channelFilterResult;

    /* Filter working values: {key-only answer, compiled flag}, new filtered record needed, index released. */
    DDS_Long compileWords[2];
    bool newIndex;
    bool released;
    uint32_t obtainedIndex;
    uint32_t signature[4];

    /* Channel working values: last protocol reader reference and existed flag, durability delegation. */
    REDAWeakReference protocolReaderRef;
    int32_t existed;
    bool bestEffortForDurability;
    bool lastChannelRemoved;
    /* The reliable writer service serves the reader: its activity then counts in the writer's statuses. */
    bool reliablyServed;

    /* What the channels take from the reader's changeable area, kept while that area is released. */
    PRESPsServiceMatchChangeLocators unicast;
    PRESPsServiceMatchChangeLocators multicast;
    int32_t readerMulticastCount;
    uint32_t readerWords[2];
    uint32_t topicQueryWords[2];
    QELNtpTime minimumSeparation;
    /* The reader's area when the caller holds it: released together with the match record's. */
    REDACursor *heldReaderCursor;
};

/* The locators whose loss probability is below 1, in their order. */
void PRESPsService_collectReachableLocatorsI(PRESPsServiceMatchChangeLocators *out,
                                             const PRESPsServiceRemoteLocatorSeq &sequence);

/* Keeps what the channel step needs of the reader's changeable area. */
/*
 * A modification's record with its four cursors started (the writer-matching table locked), kept by the stack; false
 * (logged) when one cannot be.
 */
bool PRESPsService_startWriterMatchChangeI(PRESPsServiceWriterMatchChange *change, PRESPsServiceCursorStack *cursors,
                                           PRESPsService *self, bool byRemoteReader, REDAWorker *worker);
void PRESPsService_takeReaderChannelValuesI(PRESPsServiceWriterMatchChange *change);

/* The writer's type code and type name, as filters are compiled against them. */
void PRESPsService_getWriterFilterTypeI(PRESPsServiceWriterMatchChange *change);

/*
 * Filter steps of a beginning or updated match before its channels: the reader's content-filter policy and the
 * writer-side filter index and filtered record. False after a logged failure.
 */
bool PRESPsService_assertWriterMatchFilterI(PRESPsServiceWriterMatchChange *change);
/* The filtered-reader bookkeeping after the channels of a beginning or updated match. */
void PRESPsService_updateWriterMatchFilterListI(PRESPsServiceWriterMatchChange *change);
/* A match that ends, before its channels go: the filter's registration with its type writer. */
bool PRESPsService_endWriterMatchFilterI(PRESPsServiceWriterMatchChange *change);
/* Takes the match off the writer's filtered-reader list when it is on it. */
void PRESPsService_unlinkFilteredReaderI(PRESPsServiceWriterMatchChange *change);

/*
 * The reader's filtered record, when it has one: re-settles its filter index in the history; flagB out is 1 when
 * the record's key-only flag is 0.
 */
QELBool PRESPsService_refilterRemoteReader(int32_t *flagB, REDACursor *filteredCursor, PRESPsWriter *writer,
                                           PRESPsServiceMatchRW *match, const REDAWeakReference *remoteReader,
                                           const uint32_t writerKey[2]);

/* The history's view of a reader's compiled filter policy (refilters evaluate through it). */
struct PRESWriterReaderFilter;
void PRESPsService_writerReaderFilterFromPolicyI(PRESWriterReaderFilter *filter, const PRESContentFilterPolicy *policy);

/* Asserts the reader in every channel of the writer the match takes (beginning or updated match). */
bool PRESPsService_assertWriterMatchChannelsI(PRESPsServiceWriterMatchChange *change);
/*
 * Takes channel i of a writer's match out of the protocol services that hold the reader (stateless, best effort,
 * reliable, each logged) and, for a reliable reader with a virtual GUID, out of the writer history. False when the
 * history refuses; a service's refusal is only logged.
 */
bool PRESPsService_removeRemoteReaderChannelI(PRESPsService *self, PRESPsWriter *writer,
                                              const PRESPsServiceMatchRW *match, const MIGRtpsGuid *readerGuid,
                                              int32_t channel, REDAWorker *worker);
/* The same for the match of a modification. */
bool PRESPsService_removeWriterMatchChannelI(PRESPsServiceWriterMatchChange *change, int32_t channel);
/* Every channel of a match that ends: those at or past the previous results' count or whose result was non-zero. */
bool PRESPsService_removeWriterMatchChannelsI(PRESPsServiceWriterMatchChange *change);

/* The match, evaluated anew: partitions, direct communication, QoS, channel filters. */
struct PRESPsServiceWriterMatchEvaluation {
    bool partitions;
    bool direct;
    bool compatible;
    PRESPsServiceIncompatibleQosStatus status; /* the writer's offered-incompatible status as the QoS test left it */
};
void PRESPsService_evaluateWriterMatchI(PRESPsServiceWriterMatchChange *change,
                                        PRESPsServiceWriterMatchEvaluation *evaluation);
/*
 * The end of a match (compatible before, not now): filter, channels, state; the record's area is released; then
 * the incompatible-QoS status when the cause was QoS and the deleted-pair reports. False after a logged failure.
 */
bool PRESPsService_endWriterMatchI(PRESPsServiceWriterMatchChange *change,
                                   const PRESPsServiceWriterMatchEvaluation &evaluation);
/*
 * The begin (not compatible before) or update (compatible before and now) of the match under the cursors: filter,
 * security registration, channels, filtered-reader list, state; the record's area is released; then the reports.
 * False after a logged failure; a refused security registration only skips the record.
 */
bool PRESPsService_beginOrUpdateWriterMatchI(PRESPsServiceWriterMatchChange *change);
/* The reports of a match that began and was reported: NEW_ACTIVE, the pair listener, the TopicQuery dispatch. */
void PRESPsService_reportNewWriterMatchI(PRESPsServiceWriterMatchChange *change);
/* Whether a match that began waits for its crypto tokens before it is reported. */
bool PRESPsService_writerMatchWaitsForTokensI(const PRESPsServiceWriterMatchChange *change);

/* Releases the match record's area, and the reader's when the caller holds it. */
void PRESPsService_releaseWriterMatchAreasI(PRESPsServiceWriterMatchChange *change);
/* Gives the channel results of the evaluation before this one back to their pool. */
void PRESPsService_returnPreviousMatchFiltersI(PRESPsServiceWriterMatchChange *change);

/* The text of a GUID in trace lines. */

#endif
