#include "commend/LocalReader.h"

#include <string.h>

#include "commend/CommendLogI.h"
#include "commend/FragmentedSampleTable.h"
#include "osapi/Utility.h"

QEL_LOG_SITE(COMMENDLog_g_masks, COMMEND_SUBMODULE_MASK_ENDPOINT);

namespace {

const REDAWeakReference kNoEntryport = REDA_WEAK_REFERENCE_INITIALIZER;

void describe(QELNetioLocatorInfo *info, const QELNetioLocator *locator, const QELNetioAliasList *aliases)
{
    memset(info, 0, sizeof(*info));
    info->locator.kind = locator->kind;
    memcpy(info->locator.address, locator->address, sizeof(info->locator.address));
    info->locator.port = locator->port;
    info->transport_priority = 0;
    if (aliases != nullptr) {
        /* Aliases compare as all their octets: copy up to the terminator, leave the rest zero. */
        const size_t length = strnlen(aliases->text, sizeof(aliases->text) - 1);
        memcpy(info->aliasList.text, aliases->text, length);
    }
}

/* IPv4 multicast in the last four bytes (first twelve zero, 1110 on top), or an IPv6 address beginning 0xFF. */
QELBool isMulticast(const QELNetioLocator *locator)
{
    static const unsigned char zeros[12] = {0};
    if (memcmp(locator->address, zeros, sizeof(zeros)) == 0 && (locator->address[12] & 0xF0u) == 0xE0u) {
        return QEL_TRUE;
    }
    return locator->address[0] == 0xFFu ? QEL_TRUE : QEL_FALSE;
}

QELBool addEntryport(COMMENDFacade *facade, REDAWeakReference *slot, const QELNetioLocator *locator,
                     const QELNetioAliasList *aliases, REDAWorker *worker)
{
    QELNetioLocatorInfo info;
    describe(&info, locator, aliases);
    return facade->addEntryport(facade, slot, &info, worker);
}

} // namespace

QELBool COMMENDLocalReaderRO_init(COMMENDLocalReaderRO *self, COMMENDFacade *facade,
                                  const COMMENDSrReaderServiceReaderProperty *property,
                                  COMMENDReaderSampleListener *sampleListener, REDAFastBufferPool *sampleDataPool)
{
    (void)facade;
    if (self == nullptr || property == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    self->sampleListener = sampleListener;
    self->fragmentSupport = property->fragmentSupport;
    self->fragmentPool = nullptr;
    self->sampleDataPoolGiven = sampleDataPool != nullptr ? QEL_TRUE : QEL_FALSE;
    self->readerSettingA = property->readerSettingA;
    self->largeDataFormat = property->largeDataFormat;
    self->shmemPreferredUdpv4 = property->shmemPreferredUdpv4;
    self->shmemPreferredUdpv6 = property->shmemPreferredUdpv6;
    self->protectedSubmessagesOnly = property->protectedSubmessagesOnly;
    if (property->fragmentSupport) {
        COMMENDFragmentedSampleTableResourcePoolProperty pool;
        pool.initialSamples = property->fragmentPoolSettings[0];
        pool.maxSamples = property->fragmentPoolSettings[1];
        pool.maxFragmentedSamplesPerTable = property->fragmentPoolSettings[2];
        pool.maxFragmentsPerSample = property->fragmentPoolSettings[3];
        pool.maxSampleSize = property->fragmentPoolSettings[4];
        pool.sampleParamsSize = property->fragmentPoolSettings[5];
        pool.dynamicSampleSize = property->fragmentPoolSettings[6];
        pool.name = property->fragmentPoolName;
        self->fragmentPool = COMMENDFragmentedSampleTableResourcePool_new(&pool, sampleDataPool);
        if (self->fragmentPool == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_CREATE_s, "fstResourcePool");
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

void COMMENDLocalReaderRO_finalize(COMMENDLocalReaderRO *self)
{
    if (self->fragmentPool != nullptr) {
        COMMENDFragmentedSampleTableResourcePool_delete(self->fragmentPool);
        self->fragmentPool = nullptr;
    }
}

QELBool COMMENDLocalReaderRW_init(COMMENDLocalReaderRW *self, COMMENDFacade *facade,
                                  const COMMENDSrReaderServiceReaderProperty *property, REDAWorker *worker)
{
    if (self == nullptr || facade == nullptr || property == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    self->lossSimulation = property->lossSimulation;
    self->lossSimulationRandom = property->lossSimulationRandom;
    self->timestampFirstFragOnly = property->timestampFirstFragOnly;
    self->unicastEntryportCount = 0;
    self->multicastEntryportCount = 0;
    for (REDAWeakReference &slot : self->unicastEntryports) {
        slot = kNoEntryport;
    }
    for (REDAWeakReference &slot : self->multicastEntryports) {
        slot = kNoEntryport;
    }
    if (property->noEntryports) {
        return QEL_TRUE;
    }
    const int32_t unicastCount = property->unicastLocatorCount < COMMEND_READER_UNICAST_LOCATORS_MAX
                                     ? property->unicastLocatorCount
                                     : COMMEND_READER_UNICAST_LOCATORS_MAX;
    for (int32_t i = 0; i < unicastCount; ++i) {
        if (!addEntryport(facade, &self->unicastEntryports[self->unicastEntryportCount],
                          &property->unicastLocators[i], &property->transportAliases, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_CREATE_s, "unicast entryPort");
            return QEL_FALSE;
        }
        ++self->unicastEntryportCount;
    }
    const int32_t multicastCount = property->multicastLocatorCount < COMMEND_READER_MULTICAST_LOCATORS_MAX
                                       ? property->multicastLocatorCount
                                       : COMMEND_READER_MULTICAST_LOCATORS_MAX;
    for (int32_t i = 0; i < multicastCount; ++i) {
        if (!isMulticast(&property->multicastLocators[i])) {
            continue;
        }
        if (!addEntryport(facade, &self->multicastEntryports[self->multicastEntryportCount],
                          &property->multicastLocators[i], &property->transportAliases, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_CREATE_s, "multicast entryPort");
            return QEL_FALSE;
        }
        ++self->multicastEntryportCount;
    }
    return QEL_TRUE;
}

QELBool COMMENDFacade_updateEntryPorts(COMMENDFacade *self, REDAWeakReference *entryports, int32_t *count,
                                       const QELNetioLocator *locators, int32_t locatorCount,
                                       const QELNetioAliasList *transportAliases, REDAWorker *worker)
{
    REDAWeakReference created[COMMEND_READER_UNICAST_LOCATORS_MAX];
    int32_t createdCount = 0;
    for (int32_t i = 0; i < locatorCount && createdCount < COMMEND_READER_UNICAST_LOCATORS_MAX; ++i) {
        created[createdCount] = kNoEntryport;
        if (!addEntryport(self, &created[createdCount], &locators[i], transportAliases, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_CREATE_s, "entryport");
            continue;
        }
        ++createdCount;
    }
    /* Old ports go only after the new exist, so a receive resource both share is never torn down. */
    for (int32_t i = 0; i < *count; ++i) {
        self->removeEntryport(self, &entryports[i], worker);
        entryports[i] = kNoEntryport;
    }
    for (int32_t i = 0; i < createdCount; ++i) {
        entryports[i] = created[i];
    }
    *count = createdCount;
    return QEL_TRUE;
}

QELBool COMMENDLocalReaderRW_updateEntryports(COMMENDLocalReaderRW *self, COMMENDFacade *facade,
                                              const COMMENDSrReaderServiceReaderProperty *property,
                                              REDAWorker *worker)
{
    if (property->unicastLocatorCount != -1) {
        const int32_t count = property->unicastLocatorCount < COMMEND_READER_UNICAST_LOCATORS_MAX
                                  ? property->unicastLocatorCount
                                  : COMMEND_READER_UNICAST_LOCATORS_MAX;
        if (!COMMENDFacade_updateEntryPorts(facade, self->unicastEntryports, &self->unicastEntryportCount,
                                            property->unicastLocators, count, &property->transportAliases, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_s, "unicast entryports");
            return QEL_FALSE;
        }
    }
    if (property->multicastLocatorCount != -1) {
        /* Only the multicast slots' worth fits; the helper never stores more than it was given. */
        const int32_t count = property->multicastLocatorCount < COMMEND_READER_MULTICAST_LOCATORS_MAX
                                  ? property->multicastLocatorCount
                                  : COMMEND_READER_MULTICAST_LOCATORS_MAX;
        if (!COMMENDFacade_updateEntryPorts(facade, self->multicastEntryports, &self->multicastEntryportCount,
                                            property->multicastLocators, count, &property->transportAliases,
                                            worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_s, "multicast entryports");
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

void COMMENDLocalReaderRW_finalize(COMMENDLocalReaderRW *self, COMMENDFacade *facade, REDAWorker *worker)
{
    for (int32_t i = 0; i < self->unicastEntryportCount; ++i) {
        facade->removeEntryport(facade, &self->unicastEntryports[i], worker);
        self->unicastEntryports[i] = kNoEntryport;
    }
    self->unicastEntryportCount = 0;
    for (int32_t i = 0; i < self->multicastEntryportCount; ++i) {
        facade->removeEntryport(facade, &self->multicastEntryports[i], worker);
        self->multicastEntryports[i] = kNoEntryport;
    }
    self->multicastEntryportCount = 0;
}

QELBool COMMENDLocalReaderRW_shouldDropSample(const COMMENDLocalReaderRW *self, const QELNtpTime *receptionTime,
                                              QELNtpTime *lossStartTime, const REDASequenceNumber *sn)
{
    const uint32_t word = self->lossSimulation;
    const uint32_t percentage = word & 0xFFu;
    const uint32_t duration = (word >> 8) & 0xFFu;
    const uint32_t limit = (word >> 16) & 0xFFFFu;
    if (word == 0 || percentage == 0 || duration == 0 || limit == 0) {
        return QEL_FALSE;
    }
    if (duration != 255) {
        if (lossStartTime->sec == 0 && lossStartTime->frac == 0) {
            *lossStartTime = *receptionTime;
        }
        int64_t elapsed = 0;
        if (lossStartTime->sec != 0x7FFFFFFF) {
            elapsed = (int64_t)receptionTime->sec - lossStartTime->sec;
            if (receptionTime->frac < lossStartTime->frac) {
                --elapsed;
            }
        }
        if (elapsed >= (int64_t)duration) {
            return QEL_FALSE;
        }
    }
    if (limit != 65535 && sn->low > limit) {
        return QEL_FALSE;
    }
    if (percentage > 99) {
        return QEL_TRUE;
    }
    if (self->lossSimulationRandom) {
        return (uint32_t)QELOsapiUtility_randomInRange(0, 100) <= percentage ? QEL_TRUE : QEL_FALSE;
    }
    return sn->low % (100 / percentage) == 0 ? QEL_TRUE : QEL_FALSE;
}

int COMMENDLocalReaderRW_compare(const void *left, const void *right)
{
    const int cmp = memcmp(left, right, sizeof(COMMENDLocalReaderRW));
    return cmp < 0 ? -1 : (cmp > 0 ? 1 : 0);
}
