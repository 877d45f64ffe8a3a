#ifndef QEL_COMMEND_SRWRITERSERVICERECORDSI_H
#define QEL_COMMEND_SRWRITERSERVICERECORDSI_H

#include "commend/SrWriterService.h"

/* The record layouts of the reliable writer service's tables, for its sources and tests. */

/* ------------------------------------------------------------ statistics */

/* The local writer's statistics block, kept at the end of its read-write area. */
struct COMMENDSrWriterServiceLocalWriterStats {
    COMMENDStatisticsCounter pushedSample;
    COMMENDStatisticsCounter pushedSampleBytes;
    COMMENDStatisticsCounter filteredSample;
    COMMENDStatisticsCounter filteredSampleBytes;
    COMMENDStatisticsCounter sentHeartbeat;
    COMMENDStatisticsCounter sentHeartbeatBytes;
    COMMENDStatisticsCounter repairedSample;
    COMMENDStatisticsCounter repairedSampleBytes;
    COMMENDStatisticsCounter receivedAck;
    COMMENDStatisticsCounter receivedAckBytes;
    COMMENDStatisticsCounter receivedNack;
    COMMENDStatisticsCounter receivedNackBytes;
    COMMENDStatisticsCounter sentGap;
    COMMENDStatisticsCounter sentGapBytes;
    COMMENDStatisticsCounter fifteenth; /* moved by nothing here; keeps what was last set */
    int32_t sendWindowSize;
    REDASequenceNumber firstAvailableSn;
    REDASequenceNumber lastAvailableSn;
    REDASequenceNumber firstUnackedSn;
    REDASequenceNumber firstAvailableVirtualSn;
    REDASequenceNumber lastAvailableVirtualSn;
    REDASequenceNumber firstUnackedVirtualSn;
    uint32_t firstUnackedReaderGuid[4];
    REDASequenceNumber firstUnelapsedKeepDurationSn;
    uint32_t unused;
};

/* A matched reader's statistics block, at the end of its read-write area. */
struct COMMENDSrWriterServiceRemoteReaderStats {
    COMMENDStatisticsCounter counters[COMMEND_WRITER_STATISTICS_COUNTERS];
    uint32_t unusedA[2];
    REDASequenceNumber lowestUnackedSn;
    uint32_t unusedB[14];
};

/* A writer locator's statistics block; its GAP pair is the ninth and tenth. */
struct COMMENDSrWriterServiceLocatorStats {
    COMMENDStatisticsCounter pushedSample;
    COMMENDStatisticsCounter pushedSampleBytes;
    COMMENDStatisticsCounter filteredSample;
    COMMENDStatisticsCounter filteredSampleBytes;
    COMMENDStatisticsCounter sentHeartbeat;
    COMMENDStatisticsCounter sentHeartbeatBytes;
    COMMENDStatisticsCounter repairedSample;
    COMMENDStatisticsCounter repairedSampleBytes;
    COMMENDStatisticsCounter sentGap;
    COMMENDStatisticsCounter sentGapBytes;
};

/* --------------------------------------------------------- writer record */

/* Read-only area of "srw writer", written once by createWriter. */
struct COMMENDSrLocalWriterRO {
    COMMENDLocalWriterRO base; /* keyed, the writer reference words, destinationGroup, transports, encapsulations */
    QELBool asynchronousPublisher;
    QELEventJobDispatcherTokenBucket *flowController;
    QELEventJobDispatcherThread *agentThread;
    int32_t channelIndex;
    QELBool pushOnWrite;
    QELBool disablePositiveAcks;
    QELBool inactivateNonprogressingReaders;
    QELBool disablePreemptiveHeartbeat;
    uint32_t sameHostPruning[2];
    REDAExclusiveArea *writerExclusiveArea;
    REDAFastBufferPool *requestReadersPool; /* null unless multicastRepairThreshold >= 3 */
    REDAFastBufferPool *nackBitmapPool;
    int32_t sendWindowResizeMode;
};

/* Read-write area of "srw writer"; the comparison covers the fields before the statistics block. */
struct COMMENDSrLocalWriterRW {
    COMMENDSrWriterServiceLocalWriterStats *statistics; /* &statisticsBlock */
    int32_t transportPriority;
    int32_t destroyCount;
    uint32_t filterBypassWord[2];
    REDASequenceNumber firstSn;
    REDASequenceNumber lastSn;
    REDASequenceNumber firstVirtualSn;
    REDASequenceNumber lastVirtualSn;
    QELNtpTime heartbeatPeriod;
    int32_t maxBytesPerNackResponse;
    COMMENDWriterSampleListener *sampleListener; /* null once the writer is being destroyed */
    COMMENDWriterStatusListener *locatorListener;
    QELBool batchingEnabled;
    QELBool multiChannel;
    QELBool allowMultichannelFragmentation;
    int32_t jobPriority;
    MIGSecureDestination interceptorHandleLists;
    QELNtpTime fastHeartbeatPeriod;
    QELBool useFastHeartbeat;
    QELNtpTime currentHeartbeatPeriod;
    QELNtpTime lateJoinerHeartbeatPeriod;
    QELNtpTime virtualHeartbeatPeriod;
    int32_t samplesPerVirtualHeartbeat;
    QELNtpTime nackSuppressionDuration;
    QELNtpTime sampleKeepDuration;
    QELNtpTime nextAckDelayUpdateTime;
    QELNtpTime minSampleKeepDuration;
    QELNtpTime maxSampleKeepDuration;
    QELNtpTime keepDurationAdjustPeriod;
    QELNtpTime nextKeepDurationAdjustTime;
    QELNtpTime noKeepDurationDecreaseUntil;
    QELBool enableAdaptiveSampleKeepDuration;
    int32_t decreaseSampleKeepDurationFactor;
    int32_t increaseSampleKeepDurationFactor;
    QELBool lateJoinerHeartbeatScheduled;
    QELBool ackDelayEventScheduled;
    int32_t eventEpoch;
    int32_t maxHeartbeatRetries;
    int32_t samplesPerPiggybackHeartbeat;
    COMMENDWriterActivityListener *activityListener; /* null once the writer is being destroyed */
    REDASequenceNumber firstUnackedSn;
    REDASequenceNumber firstUnackedVirtualSn;
    REDASequenceNumber firstNonElapsedSn;
    QELNtpTime nextElapseTime;
    QELBool recomputeFirstUnacked;
    REDASequenceNumber lastSnAtCreation;
    int32_t activeRemoteReaderCount;
    int32_t inactiveRemoteReaderCount;
    int32_t remoteReadersAtLowestCount;
    int32_t remoteReadersBehindCount;
    int32_t positiveAcksDisabledReaderCount;
    int32_t samplesSincePiggybackHeartbeat;
    int32_t samplesSinceVirtualHeartbeat;
    REDAWeakReference selfReference;
    uint32_t heartbeatEpoch;
    uint32_t virtualHeartbeatEpoch;
    int32_t ackDelayUpdateDivisor;
    QELNtpTime ackDelayUpdatePeriod;
    int32_t sendWindowSize;
    int32_t previousSendWindowSize;
    int32_t minSendWindowSize;
    int32_t maxSendWindowSize;
    int32_t sendWindowDecreaseFactor;
    int32_t sendWindowIncreaseFactor;
    uint32_t nackCountSnapshot[2];
    QELBool dynamicSendWindow;
    QELNtpTime sendWindowUpdatePeriod;
    QELBool sendWindowEventScheduled;
    QELNtpTime nextSendWindowUpdateTime;
    QELBool sendMulticastPeriodicHeartbeats;
    int32_t multicastRepairThreshold;
    QELEventJobDispatcherGroup *jobGroup;
    QELEventJobDispatcherGroup *repairSampleGroup;
    QELEventJobDispatcherGroup *repairFragmentGroup;
    int32_t repairsSentInPeriod;
    int32_t samplesWrittenInPeriod;
    int32_t dynamicSendWindowRatioThreshold;
    int32_t badRatioPeriodCount;
    REDAInlineList unicastPendingAckList;
    REDAInlineList multicastPendingAckList;
    int32_t multicastLocatorRecordCount;
    int32_t unicastLocatorsInUse;
    QELBool suppressAppAck;
    int32_t entryportCount;
    REDAWeakReference entryports[COMMEND_SR_WRITER_ENTRYPORTS_MAX];
    COMMENDSrWriterServiceLocalWriterStats statisticsBlock;
};

/* ---------------------------------------------------------- group record */

/* Key of "srw group": {writer, -1, multicast destination, 0}. */

#define COMMEND_SR_GROUP_FLAG_ANSWER_ON_MULTICAST 0x1u
#define COMMEND_SR_GROUP_FLAG_NACK_PENDING 0x2u

/* One per writer and multicast destination: who NACKed what through it since the last answer. */
struct COMMENDSrGroupRW {
    MIGRtpsBitmap nackBitmap;
    REDAWeakReference firstRequester;
    REDAWeakReference *requesters; /* a buffer of requestReadersPool, or null */
    int32_t requesterCount;
    uint32_t flags;
    QELNtpTime lastMulticastTime;
};

/* ---------------------------------------------------- remote-reader record */

struct COMMENDSrWriterServiceRemoteReaderRO {
    uint32_t readerInfo[5];
    REDAWeakReference writerWR;
    int32_t sendTag;
    QELBool positiveAcksDisabled;
    int32_t isOldPeerRelease;
    uint32_t virtualGuid[4];
    int32_t hasVirtualGuid;
    int32_t passVirtualGuidOnDataRequest;
    QELBool protectedSubmessagesOnly;
};

#define COMMEND_SR_READER_FLAG_USABLE 0x1u
#define COMMEND_SR_READER_FLAG_ACTIVE 0x2u
#define COMMEND_SR_READER_FLAG_NACK_PENDING 0x4u
#define COMMEND_SR_READER_FLAG_LATE_JOINER 0x8u
#define COMMEND_SR_NO_ENCAPSULATION 0xFFFFu

struct COMMENDSrWriterServiceRemoteReaderRW {
    COMMENDSrWriterServiceRemoteReaderStats *stats; /* &statisticsBlock */
    MIGRtpsBitmap nackBitmap;
    REDASequenceNumber lowestUnackedSn;
    /*
     * [unsentStart, unsentEnd): the numbers the reader was taken to have once it had acknowledged everything sent to
     * it. None was sent to it; until it acknowledges past them, its HEARTBEATs carry their GAP (they may be gone).
     */
    REDASequenceNumber unsentStart;
    REDASequenceNumber unsentEnd;
    int32_t unansweredHeartbeatCount;
    int32_t wantsVirtualHeartbeat;
    uint32_t flags;
    int32_t lastAckNackCount;
    QELBool acceptAnyAckNackCount;
    int32_t lastNackFragCount;
    QELBool acceptAnyNackFragCount;
    int32_t readerParameters[4];
    QELNtpTime lastHeartbeatTime;
    QELNtpTime lastVirtualHeartbeatTime;
    QELNtpTime lastRepairTime;
    REDASequenceNumber lastNackFirstSn;
    int32_t historyStartMode;
    int32_t filterIndex;
    QELBool lateJoinerHeartbeatPending;
    QELBool lateJoinerWaitByTime;
    REDASequenceNumber lateJoinerTargetSn;
    REDASequenceNumber lastNackFragSn;
    int64_t lastNackFragBase;
    QELNtpTime lateJoinerDeadline;
    QELBool behindStart;
    int32_t unicastEncapsulationIndex[COMMEND_SR_WRITER_UNICAST_LOCATORS_MAX];
    uint16_t unicastDesignatedEncapsulation[COMMEND_SR_WRITER_UNICAST_LOCATORS_MAX];
    int32_t multicastEncapsulationIndex[COMMEND_SR_WRITER_MULTICAST_LOCATORS_MAX];
    uint16_t multicastDesignatedEncapsulation[COMMEND_SR_WRITER_MULTICAST_LOCATORS_MAX];
    REDAInlineListNode pendingAckNode;
    QELBool pendingAckEligible;
    const void *keyPtr;
    const void *roPtr;
    void *rwPtr;
    REDASequenceNumber pendingAckSn;
    uint32_t pendingAckMark;
    REDAWeakReference unicastLocatorWR[COMMEND_SR_WRITER_UNICAST_LOCATORS_MAX];
    int32_t unicastLocatorCount;
    REDAWeakReference unicastDestinationWR[COMMEND_SR_WRITER_UNICAST_LOCATORS_MAX];
    int32_t unicastMessageSizeMax;
    REDAWeakReference multicastLocatorWR[COMMEND_SR_WRITER_MULTICAST_LOCATORS_MAX];
    REDAWeakReference multicastDestinationWR[COMMEND_SR_WRITER_MULTICAST_LOCATORS_MAX];
    int32_t multicastLocatorCount;
    int32_t multicastMessageSizeMax;
    REDAWeakReference groupWR[COMMEND_SR_WRITER_MULTICAST_LOCATORS_MAX];
    int32_t groupCount;
    MIGRemoteEndpointInterceptorHandles interceptorHandles;
    COMMENDSrWriterServiceRemoteReaderStats statisticsBlock;
    /* Per unicast destination: it was added to the writer's destination group, and leaves it when removed. */
    uint8_t unicastDestinationInGroup[COMMEND_SR_WRITER_UNICAST_LOCATORS_MAX];
};

/* ---------------------------------------------------------- locator records */

/* Key of "srw writer locator table": a writer's unicast records sort before its multicast ones. */

struct COMMENDSrWriterServiceLocatorRW {
    COMMENDSrWriterServiceLocatorStats *stats; /* &statisticsBlock */
    REDAWeakReference remoteReaderWR[COMMEND_SR_WRITER_LOCATOR_READERS_MAX];
    int32_t refcount; /* unicast: +1 per reader; multicast: -1 per reader */
    int32_t virtualHeartbeatReaderCount;
    int16_t remoteReaderCount;
    int16_t filteredReaderCount;
    int32_t sendTagReaderCount;
    int32_t usagecount;
    REDAInlineList remoteReaderList; /* of COMMENDSrWriterWeakReferenceNode */
    QELEventJobDispatcherAgent *jobAgent;
    REDASequenceNumber lastSnSent;
    REDASequenceNumber lastVirtualSnSent;
    REDASequenceNumber highestSnSent;
    QELNtpTime lastHeartbeatTime;
    QELNtpTime lastVirtualHeartbeatTime;
    uint32_t lastHeartbeatEpoch;
    int32_t destinationMessageSizeMax;
    uint16_t designatedEncapsulation; /* 0xFFFF: none chosen */
    int32_t designatedEncapsulationIndex;
    COMMENDSrWriterServiceLocatorStats statisticsBlock;
};

/* Key of "srw writer reader locator table": {writer, reader record, locator record}. */

struct COMMENDSrWriterServiceReaderLocatorRW {
    int32_t pluginCount;
    int32_t *plugins; /* a buffer of the writer's transport pool, returned when the record goes */
    int32_t encapsulationCount;
    uint16_t encapsulations[QEL_NETIO_LOCATOR_ENCAPSULATION_COUNT_MAX];
    QELBool useDesignatedEncapsulation;
};

/*
 * The plug-ins that serve one candidate locator: the class ids of the
 * transports the sender found for it, in a buffer of the writer's transport
 * pool that the entry owns until a writer-reader-locator record takes it.
 */
struct COMMENDSrWriterServicePluginInfo {
    int32_t pluginCount;
    int32_t *plugins;
    QELBool ownsPlugins;
};

#endif
