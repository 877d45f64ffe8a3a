#ifndef QEL_TESTS_PRES_PSSERVICE_PSREADERFIXTURE_H
#define QEL_TESTS_PRES_PSSERVICE_PSREADERFIXTURE_H

#include <gtest/gtest.h>
#include <stddef.h>
#include <string.h>

#include <vector>

#include "cdr/Stream.h"
#include "osapi/Heap.h"
#include "pres/psservice/PsReader.h"
#include "pres/psservice/PsReaderCondition.h"
#include "pres/psservice/PsServiceFixture.h"
#include "pres/readerqueue/CollatorQueue.h"
#include "pres/readerqueue/TwelveByteKeyCodec.h"
#include "pres/readerqueue/VirtualWriterList.h"

/* A type of 16-byte samples whose first 12 bytes are the key; its key hash is those bytes and four zeros. */
struct PsReaderFakeType : TwelveByteKeyCodec {
    static int32_t getKeyKind() { return PRES_CST_READER_COLLATOR_KEY_KIND_SERIALIZED; }
    static void *create(PRESTypePluginEndpointData) { return new char[16](); }
    static QELBool destroy(PRESTypePluginEndpointData, void *sample)
    {
        delete[] static_cast<char *>(sample);
        return QEL_TRUE;
    }
    /* Lent samples come from a ring: the keyless queue keeps the ones it still holds when it is deleted. */
    static char (&ring())[64][16]
    {
        static char samples[64][16];
        return samples;
    }
    static void *get(PRESTypePluginEndpointData, void **handle)
    {
        static int next = 0;
        *handle = nullptr;
        char *sample = ring()[next++ % 64];
        memset(sample, 0, 16);
        return sample;
    }
    static void giveBack(PRESTypePluginEndpointData, void *, void *) {}
    static QELBool copy(PRESTypePluginEndpointData, void *destination, const void *source)
    {
        memcpy(destination, source, 16);
        return QEL_TRUE;
    }
    PRESTypePlugin plugin;
    PsReaderFakeType()
    {
        memset(&plugin, 0, sizeof(plugin));
        plugin.get_key_kind = getKeyKind;
        plugin.get_serialized_key_max_size = keyMaxSize;
        plugin.create_sample = create;
        plugin.destroy_sample = destroy;
        plugin.get_sample = get;
        plugin.return_sample = giveBack;
        plugin.copy_sample = copy;
        plugin.serialize_key = serializeKey;
        plugin.deserialize_key = deserializeKey;
        plugin.deserialize = deserializeKey;
        plugin.instance_to_keyhash = toKeyHash;
    }
};

/* Copies the 16-byte samples of the fake type. */
inline QELBool PsReaderFixture_copy(void *destination, const void *source, void *)
{
    memcpy(destination, source, 16);
    return QEL_TRUE;
}

/*
 * A service with one subscriber whose readers are made by the service and given the queue the service builds for
 * them, then marked enabled; the protocol side stays out (enabling it is another part's). Samples reach the queues
 * through the builtin readers' insertion, so keys are the fake type's key hashes.
 */
class PsReaderFixture : public PsServiceFixture {
protected:
    void SetUp() override
    {
        PsServiceFixture::SetUp();
        ASSERT_NE(nullptr, create());
        int32_t status = 0;
        subscriber = PRESPsService_createGroup(service, &status, 0, 0x09, nullptr, nullptr, 0, nullptr, worker);
        ASSERT_NE(nullptr, subscriber);
        subscriber->state = 1;
    }
    void TearDown() override
    {
        PRESPsReaderGroup *area =
            subscriber != nullptr ? (PRESPsReaderGroup *)((char *)subscriber - offsetof(PRESPsReaderGroup, groupEntity))
                                  : nullptr;
        /* A GROUP subscriber's shared list outlives its readers' queues. */
        PRESReaderQueueVirtualWriterList *shared =
            area != nullptr ? (PRESReaderQueueVirtualWriterList *)area->virtualWriterList : nullptr;
        for (PRESPsReader *r : readers) {
            r->endpointEntity.state = 0;
            PRESPsService_deleteReaderQueueI(r);
        }
        if (shared != nullptr) {
            PRESReaderQueueVirtualWriterList_delete(shared);
        }
        if (service != nullptr && subscriber != nullptr) {
            int32_t status = 0;
            area->virtualWriterList = nullptr;
            subscriber->virtualWriterList = nullptr;
            subscriber->state = 0;
            EXPECT_TRUE(PRESPsService_destroyAllLocalEndpointsInGroup(service, &status, subscriber, worker));
            EXPECT_TRUE(PRESPsService_destroyGroup(service, &status, subscriber, worker));
        }
        PsServiceFixture::TearDown();
    }

    /* What a test changes in the readers' property before they are made. */
    virtual void configureReader(PRESPsReaderProperty *) {}
    /* An enabled reader of the kind in the object id's low byte (keyless 0x04, keyed 0x07). */
    PRESPsReader *reader(uint32_t objectId, int32_t maxSamplesPerRead = 8, int32_t accessScope = 0)
    {
        PRESPsReaderProperty p;
        memset(&p, 0, sizeof(p));
        PRESProperty entries[2];
        char strings[64];
        PRESPropertyQosPolicy &list = p.qos.property;
        list.maximum = 2;
        list.entries = entries;
        list.stringArea = strings;
        list.stringCapacity = sizeof(strings);
        p.qos.endpointKindFlags = PRES_ENDPOINT_KIND_FLAG_USER;
        p.qos.reliability.kind = 1;
        p.qos.liveliness.lease_duration = {0x7FFFFFFF, 0xFFFFFFFFu};
        p.qos.liveliness.assertions_per_lease_duration = 1;
        p.qos.history.kind = 1; /* keep all */
        p.qos.history.depth = 16;
        p.qos.deadline = {0x7FFFFFFF, 0xFFFFFFFFu};
        p.qos.resource_limits = {32, 32, 0, 8, 8, 0, 32, 1};
        PRESReaderResourceLimits &limits = p.qos.reader_resource_limits;
        limits.max_samples_per_read = maxSamplesPerRead;
        limits.initial_infos = 1;
        limits.max_infos = -1;
        limits.initial_outstanding_reads = 1;
        limits.max_outstanding_reads = -1;
        limits.initial_remote_writers = 1;
        limits.max_remote_writers = -1;
        limits.initial_remote_virtual_writers = 1;
        limits.max_remote_virtual_writers = -1;
        limits.initial_remote_writers_per_instance = 1;
        limits.max_remote_writers_per_instance = -1;
        limits.initial_remote_virtual_writers_per_instance = 1;
        limits.max_remote_virtual_writers_per_instance = -1;
        limits.max_samples_per_remote_writer = 32;
        p.qos.reader_data_lifecycle = {{0x7FFFFFFF, 0xFFFFFFFFu}, {0x7FFFFFFF, 0xFFFFFFFFu}, {0x7FFFFFFF, 0xFFFFFFFFu}};
        p.qos.availability.max_data_availability_waiting_time = {-1, 0};
        p.qos.availability.max_endpoint_availability_waiting_time = {-1, 0};
        p.qos.representation.maximum = PRES_DATA_REPRESENTATION_MAX;
        p.qos.representation.length = 1;
        configureReader(&p);
        PRESPsServiceLocalEndpointArguments args = {REDA_WEAK_REFERENCE_INITIALIZER, &p, nullptr, 0, nullptr};
        int32_t status = 0;
        PRESLocalEndpoint *made = PRESPsService_createLocalEndpoint(
            &service->table, &status, (int32_t)objectId, &subscriber->head, nullptr, &type.plugin, &args, worker);
        EXPECT_NE(nullptr, made) << std::hex << objectId;
        if (made == nullptr) {
            return nullptr;
        }
        PRESPsReader *r = (PRESPsReader *)((char *)made - offsetof(PRESPsReader, endpointEntity));
        r->presentation.access_scope = accessScope;
        r->presentation.ordered_access = accessScope >= 2 ? 1 : 0;
        void *queue = makeQueue(r, nullptr);
        EXPECT_NE(nullptr, queue);
        if (PRESPsService_isKeylessReaderKindI(objectId)) {
            r->enabled.queue = (PRESPsReaderQueue *)queue;
        } else {
            r->enabled.collator = (PRESCstReaderCollator *)queue;
        }
        r->endpointEntity.state = 1;
        readers.push_back(r);
        return r;
    }
    void *makeQueue(PRESPsReader *r, const MIGRtpsGuid *topicQuery)
    {
        PRESPsReaderGroup *area = (PRESPsReaderGroup *)((char *)subscriber - offsetof(PRESPsReaderGroup, groupEntity));
        return PRESPsService_createReaderQueue(service, nullptr, topicQuery, area, 0, r, "Square", "Shape", worker);
    }
    /* A TopicQuery queue of the reader, last in its lists; it goes with the reader's queue. */
    PRESPsReaderTopicQueryQueue *addTopicQuery(PRESPsReader *r, uint32_t objectId)
    {
        PRESPsReaderTopicQueryQueue *entry = nullptr;
        QELOsapiHeap_allocateStructure(&entry, PRESPsReaderTopicQueryQueue);
        memset(entry, 0, sizeof(*entry));
        entry->topicQueryGuid = {{0x0A0B0C0Du, 2, 3}, objectId};
        void *queue = makeQueue(r, &entry->topicQueryGuid);
        EXPECT_NE(nullptr, queue);
        if (r->enabled.queue != nullptr) {
            entry->queue = (PRESPsReaderQueue *)queue;
        } else {
            entry->collator = (PRESCstReaderCollator *)queue;
        }
        REDAInlineList_addNodeToBackEA(&r->topicQueryQueues, &entry->node);
        REDAInlineList_addNodeToBackEA(&r->topicQueryLoanQueues, &entry->loanNode);
        ++r->topicQueryCount;
        return entry;
    }
    /* A sample of the instance key into a TopicQuery's queue, keyed or keyless, from a writer of another participant. */
    QELBool addToTopicQuery(PRESPsReaderTopicQueryQueue *tq, uint8_t key)
    {
        char sample[16] = {(char)key};
        const MIGRtpsGuid source = {{1, 2, 3}, 0x1C2u};
        QELBool available = QEL_FALSE, lost = QEL_FALSE, rejected = QEL_FALSE;
        int32_t lostReason = 0, rejectedReason = 0;
        uint32_t mask = 0;
        const QELNtpTime now = {1, 0};
        if (tq->collator == nullptr) {
            return PRESPsReaderQueue_addSample(tq->queue, &available, &rejected, &rejectedReason, PsReaderFixture_copy,
                                               sample, nullptr, &source, &now, QEL_FALSE, &now, &now, &mask, nullptr);
        }
        const PRESCstReaderCollatorKeyHash keyHash = keyHashOf(key);
        PRESCstReaderCollatorKeyHash rejectedInstance = {};
        uint32_t changes[33] = {};
        return PRESCstReaderCollator_addSample(tq->collator, &available, &lost, &lostReason, &rejected, &rejectedReason,
                                               &rejectedInstance, PsReaderFixture_copy, sample, nullptr, &source,
                                               &keyHash, nullptr, 0, &now, &now, &mask, changes, worker);
    }
    /* A sample of the instance key, inserted as a builtin reader inserts its own. */
    QELBool add(PRESPsReader *r, uint8_t key, int32_t kind = PRES_PS_READER_ADD_SAMPLE_DATA)
    {
        char sample[16] = {(char)key};
        for (int i = 1; i < 12; ++i) {
            sample[i] = (char)(key + i);
        }
        const PRESCstReaderCollatorKeyHash keyHash = keyHashOf(key);
        const MIGRtpsGuid source = {{0x01020304u, 5, 6}, 0x1C2u};
        return PRESPsReader_addSample(&r->endpointEntity.head, PsReaderFixture_copy, sample, &keyHash, &source, nullptr,
                                      kind, nullptr, worker);
    }
    /* The fake type's key hash: the 12 key bytes (key, key + 1, ...) and four zeros. */
    static PRESCstReaderCollatorKeyHash keyHashOf(uint8_t key)
    {
        PRESCstReaderCollatorKeyHash keyHash = {};
        for (int i = 0; i < 12; ++i) {
            keyHash.value[i] = (unsigned char)(key + i);
        }
        keyHash.length = 16;
        keyHash.kind = PRES_CST_READER_COLLATOR_KEY_HASH_KIND_XCDR;
        return keyHash;
    }
    static PRESReaderQueueSampleInfoHandle handleOf(uint8_t key)
    {
        const PRESCstReaderCollatorKeyHash keyHash = keyHashOf(key);
        PRESReaderQueueSampleInfoHandle handle = {};
        memcpy(handle.value, keyHash.value, 16);
        handle.length = 16;
        handle.isValid = 1;
        return handle;
    }

    /* One loan: what read or take gave, ended with finish. */
    struct Loan {
        void **samples = nullptr;
        int32_t sampleCount = 0;
        PRESReaderQueueSampleInfo **infos = nullptr;
        int32_t infoCount = 0;
    };
    QELBool take(PRESPsReader *r, Loan &loan, int32_t maximum = -1, int32_t sampleStates = -1)
    {
        return PRESPsReader_take(&r->endpointEntity.head, nullptr, &loan.samples, &loan.sampleCount, &loan.infos,
                                 &loan.infoCount, maximum, sampleStates, -1, -1, worker);
    }
    QELBool read(PRESPsReader *r, Loan &loan, int32_t maximum = -1, int32_t sampleStates = -1)
    {
        return PRESPsReader_read(&r->endpointEntity.head, nullptr, &loan.samples, &loan.sampleCount, &loan.infos,
                                 &loan.infoCount, maximum, sampleStates, -1, -1, worker);
    }
    void finish(PRESPsReader *r, Loan &loan)
    {
        PRESPsReader_finish(&r->endpointEntity.head, loan.samples, loan.sampleCount, loan.infos, loan.infoCount,
                            QEL_TRUE, worker);
        loan = Loan();
    }

    PsReaderFakeType type;
    PRESPsGroupEntity *subscriber = nullptr;
    std::vector<PRESPsReader *> readers;
};

#endif
