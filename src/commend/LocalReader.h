#ifndef QEL_COMMEND_LOCALREADER_H
#define QEL_COMMEND_LOCALREADER_H

#include <stdint.h>

#include "commend/Commend.h"
#include "netio/Locator.h"
#include "osapi/NtpTime.h"
#include "reda/WeakReference.h"

struct COMMENDFragmentedSampleTableResourcePool;
struct COMMENDLocalReaderStatistics;

#define COMMEND_READER_MULTICAST_LOCATORS_MAX 4
#define COMMEND_READER_UNICAST_LOCATORS_MAX 16

/* The reader property fields every reader service shares; the reliable reader's follow. */
struct COMMENDSrReaderServiceReaderProperty {
    int32_t transportPriority;
    QELNetioAliasList transportAliases;
    QELNetioLocator multicastLocators[COMMEND_READER_MULTICAST_LOCATORS_MAX];
    int32_t multicastLocatorCount; /* -1 on an update: multicast entry ports stay */
    QELNetioLocator unicastLocators[COMMEND_READER_UNICAST_LOCATORS_MAX];
    int32_t unicastLocatorCount; /* -1 on an update: unicast entry ports stay */
    QELBool fragmentSupport;
    int32_t fragmentPoolSettings[7];
    uint32_t readerSettingA;
    QELBool largeDataFormat;
    uint32_t lossSimulation; /* percentage bits 0-7, seconds bits 8-15 (255: no end), highest sn low word bits 16-31 */
    QELBool lossSimulationRandom;
    QELBool timestampFirstFragOnly;
    QELBool shmemPreferredUdpv4;
    QELBool shmemPreferredUdpv6;
    QELBool noEntryports;
    const char *fragmentPoolName;
    QELBool protectedSubmessagesOnly; /* its writers' submessages count only as decoded from a secure envelope */
};

/* Leading part of every reader's read-only area. */
struct COMMENDLocalReaderRO {
    COMMENDReaderSampleListener *sampleListener;
    QELBool fragmentSupport;
    COMMENDFragmentedSampleTableResourcePool *fragmentPool;
    QELBool sampleDataPoolGiven;
    uint32_t readerSettingA;
    unsigned char presentationReference[16];
    QELBool largeDataFormat;
    QELBool shmemPreferredUdpv4;
    QELBool shmemPreferredUdpv6;
    QELBool protectedSubmessagesOnly;
};

/* Leading part of every reader's read-write area. */
struct COMMENDLocalReaderRW {
    COMMENDLocalReaderStatistics *statistics;
    uint32_t lossSimulation;
    QELBool lossSimulationRandom;
    QELBool timestampFirstFragOnly;
    int32_t unicastEntryportCount;
    int32_t multicastEntryportCount;
    REDAWeakReference multicastEntryports[COMMEND_READER_MULTICAST_LOCATORS_MAX];
    REDAWeakReference unicastEntryports[COMMEND_READER_UNICAST_LOCATORS_MAX];
};

QELBool COMMENDLocalReaderRO_init(COMMENDLocalReaderRO *self, COMMENDFacade *facade,
                                  const COMMENDSrReaderServiceReaderProperty *property,
                                  COMMENDReaderSampleListener *sampleListener, REDAFastBufferPool *sampleDataPool);
void COMMENDLocalReaderRO_finalize(COMMENDLocalReaderRO *self);

QELBool COMMENDLocalReaderRW_init(COMMENDLocalReaderRW *self, COMMENDFacade *facade,
                                  const COMMENDSrReaderServiceReaderProperty *property, REDAWorker *worker);
QELBool COMMENDLocalReaderRW_updateEntryports(COMMENDLocalReaderRW *self, COMMENDFacade *facade,
                                              const COMMENDSrReaderServiceReaderProperty *property,
                                              REDAWorker *worker);
void COMMENDLocalReaderRW_finalize(COMMENDLocalReaderRW *self, COMMENDFacade *facade, REDAWorker *worker);
QELBool COMMENDLocalReaderRW_shouldDropSample(const COMMENDLocalReaderRW *self, const QELNtpTime *receptionTime,
                                              QELNtpTime *lossStartTime, const REDASequenceNumber *sn);

/* Replaces the entry ports in the array by ones for the locators: new ports first, then the old removed. */
QELBool COMMENDFacade_updateEntryPorts(COMMENDFacade *self, REDAWeakReference *entryports, int32_t *count,
                                       const QELNetioLocator *locators, int32_t locatorCount,
                                       const QELNetioAliasList *transportAliases, REDAWorker *worker);

/* Whole-area orders of the readers' tables, bytewise. */
int COMMENDLocalReaderRW_compare(const void *left, const void *right);

#endif
