#ifndef QEL_PRES_READERQUEUE_VIRTUALWRITERAPPACK_H
#define QEL_PRES_READERQUEUE_VIRTUALWRITERAPPACK_H

#include "pres/readerqueue/VirtualWriterList.h"

/*
 * Application acknowledgement per virtual writer: the acknowledged intervals,
 * those acknowledged while an APP_ACK is unconfirmed, the epoch of each
 * announcement and the reliable physical writers that still owe a
 * confirmation. Callers hold the exclusive area of the list's owner.
 */
QELBool PRESReaderQueueVirtualWriter_acknowledgeVirtualSample(PRESReaderQueueVirtualWriter *self,
                                                              PRESReaderQueueVirtualReader *virtualReader,
                                                              QELBool *changed, const REDASequenceNumber *sn,
                                                              const REDABuffer *responseData,
                                                              const QELNtpTime *responseTime, QELBool persist);
QELBool PRESReaderQueueVirtualWriter_acknowledgeVirtualSamples(PRESReaderQueueVirtualWriter *self, QELBool *changed,
                                                               PRESReaderQueueVirtualReader *virtualReader,
                                                               const REDASequenceNumber *firstSn,
                                                               const REDASequenceNumber *lastSn,
                                                               const REDABuffer *responseData,
                                                               const QELNtpTime *responseTime);
/* Whether the application acknowledged sn: the writer's acknowledged intervals, once made, hold it. */
QELBool PRESReaderQueueVirtualWriter_isAcknowledged(const PRESReaderQueueVirtualWriter *self,
                                                    const REDASequenceNumber *sn);
/* A new epoch: every reliable physical writer owes a confirmation of it. */
void PRESReaderQueueVirtualWriter_prepareAppAck(PRESReaderQueueVirtualWriter *self);
QELBool PRESReaderQueueVirtualWriterList_movePendingAppAckToAppAckList(PRESReaderQueueVirtualWriterList *self,
                                                                       QELBool *changed,
                                                                       PRESReaderQueueVirtualReader *virtualReader,
                                                                       PRESReaderQueueVirtualWriter *virtualWriter);
void PRESReaderQueueVirtualWriterList_setWaitingForAppAckConf(PRESReaderQueueVirtualWriterList *self,
                                                              MIGRtpsAppAck *appAck);
QELBool PRESReaderQueueVirtualWriterList_confirmAcknowledgement(PRESReaderQueueVirtualWriterList *self,
                                                                REDAInlineList *confirmedWriters,
                                                                PRESReaderQueueVirtualReader *virtualReader,
                                                                const MIGRtpsGuid *physicalWriterGuid,
                                                                MIGRtpsAppAck *appAckConf,
                                                                const REDASequenceNumber *releaseSn);

#endif
