#include <string.h>

#include "pres/psservice/PsServiceI.h"
#include "pres/psservice/PsServiceTopicQuery.h"
#include "reda/OrderedDataType.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

/* The absolute value of the sum of the GUID's four words, modulo the buckets. */
int32_t psTopicQueryHash(const void *key, int32_t bucketCount)
{
    uint32_t words[4];
    memcpy(words, key, sizeof(words));
    const uint64_t sum = (uint64_t)words[0] + words[1] + words[2] + words[3];
    const int64_t remainder = (int64_t)(sum % (uint64_t)bucketCount);
    return (int32_t)remainder;
}

int psTopicQueryCompareNothing(const void *, const void *)
{
    return 0;
}

/* A record that goes frees what its selection owns. */
void psTopicQueryFinalizeRecord(void *, void *, void *, void *readWriteArea, REDAWorker *)
{
    if (readWriteArea != nullptr) {
        PRESTopicQuerySelection_finalize(&((PRESPsServiceRemoteTopicQuery *)readWriteArea)->selection);
    }
}

} // namespace

QELBool PRESPsService_createRemoteTopicQueryTable(PRESPsService *self, REDAExclusiveArea *area,
                                                  const PRESPsServiceAllocation *allocation, REDAWorker *worker)
{
    const int32_t table = PRES_PS_SERVICE_TABLE_REMOTE_TOPIC_QUERY;
    const char *name = PRESPsService_g_tableNames[table];
    const REDAOrderedDataType key = {(int32_t)sizeof(MIGRtpsGuid), 4, REDAOrderedDataType_compareQuadUInt, nullptr};
    const REDAOrderedDataType ro = {(int32_t)sizeof(PRESPsServiceRemoteTopicQueryRO), 8, psTopicQueryCompareNothing,
                                    nullptr};
    const REDAOrderedDataType rw = {(int32_t)sizeof(PRESPsServiceRemoteTopicQuery), 8, psTopicQueryCompareNothing,
                                    nullptr};
    const REDAHashDefinition hash = {psTopicQueryHash, allocation->hashBuckets};
    const REDAFastBufferPoolGrowthProperty growth = {allocation->initial, allocation->maximal, allocation->increment};
    REDAWeakReference reference = REDA_WEAK_REFERENCE_INITIALIZER;
    if (!REDADatabase_createTable(self->database, &reference, name, &key, &ro, &rw,
                                  allocation->hashBuckets > 1 ? &hash : nullptr, area, nullptr, nullptr,
                                  psTopicQueryFinalizeRecord, nullptr, &growth, nullptr, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_CREATE_TABLE_s, name);
        return QEL_FALSE;
    }
    return PRESPsService_createTableCursorsI(self, table, &reference, worker);
}
