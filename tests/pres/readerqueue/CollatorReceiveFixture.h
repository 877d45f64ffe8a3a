#ifndef QEL_TESTS_PRES_READERQUEUE_COLLATORRECEIVEFIXTURE_H
#define QEL_TESTS_PRES_READERQUEUE_COLLATORRECEIVEFIXTURE_H

#include <vector>

#include "commend/BeReaderService.h"
#include "mig/Generator.h"
#include "pres/readerqueue/CollatorAdmitFixture.h"

/* What a read or take lent: its arrays and counts, and the sample ids a model expects in them. */
struct CollatorReceiveLoan {
    void **data = nullptr;
    PRESReaderQueueSampleInfo **infos = nullptr;
    int32_t dataCount = 0;
    int32_t infoCount = 0;
    std::vector<int> ids;
};

/* DATA submessages over the fake type: a little-endian header and the 12 key octets. */
struct CollatorReceiveBench : CollatorAdmitBench {
    std::vector<std::vector<unsigned char>> payloads;
    std::vector<std::vector<unsigned char>> inlineQos;
    std::vector<unsigned char> batchInfo = std::vector<unsigned char>(4, 0);

    /* The key hash of a serialized sample: its 12 key octets after the header, and four zeros. */
    static QELBool sampleToKeyHash(PRESTypePluginEndpointData, QELCdrStream *stream, MIGRtpsKeyHash *keyHash, QELBool,
                                   void *)
    {
        if (!QELCdrStream_checkSize(stream, 16)) {
            return QEL_FALSE;
        }
        char header[4];
        QELCdrStream_getBytes(stream, header, 4);
        memset(keyHash, 0, sizeof(*keyHash));
        QELCdrStream_getBytes(stream, keyHash->value, 12);
        keyHash->length = 16;
        return QEL_TRUE;
    }

    explicit CollatorReceiveBench(const PRESCstReaderCollatorProperty &property,
                                  PRESReaderQueueVirtualWriterList *virtualWriters = nullptr)
        : CollatorAdmitBench(property, virtualWriters)
    {
        holder.type.plugin.serialized_sample_to_keyhash = sampleToKeyHash;
    }

    COMMENDReceivedSample data(uint8_t key, int64_t sn)
    {
        payloads.push_back(std::vector<unsigned char>(16, 0));
        std::vector<unsigned char> &payload = payloads.back();
        payload[1] = 1; /* CDR_LE */
        payload[4] = key;
        COMMENDReceivedSample received;
        memset(&received, 0, sizeof(received));
        received.sample.writerSn = REDASequenceNumber_fromInt64(sn);
        received.sample.flags = 0x1 | PRES_CST_READER_COLLATOR_DATA_FLAG_DATA;
        received.sample.data.pointer = reinterpret_cast<char *>(payload.data());
        received.sample.data.length = (int32_t)payload.size();
        received.sample.flagWord = MIG_GENERATOR_SAMPLE_HAS_SOURCE_TIMESTAMP;
        received.sample.sourceTimestamp = {1, (uint32_t)sn};
        received.writerGuid = VirtualWriterFixture_guid(9, 0xAAu);
        return received;
    }

    /*
     * A key-only DATA that disposes (change 2) or unregisters (change 1) the instance of key: its key hash and
     * status travel as inline QoS, little-endian, most significant status octet first.
     */
    COMMENDReceivedSample statusChange(uint8_t key, int64_t sn, int32_t change)
    {
        COMMENDReceivedSample received = data(key, sn);
        inlineQos.push_back(std::vector<unsigned char>(32, 0));
        std::vector<unsigned char> &q = inlineQos.back();
        q[0] = 0x70; /* KEY_HASH */
        q[2] = 16;
        q[4] = key;
        q[20] = 0x71; /* STATUS_INFO */
        q[22] = 4;
        q[27] = (unsigned char)(change == 2 ? 1 : 2);
        q[28] = 0x01; /* the sentinel */
        received.sample.flags =
            0x1 | PRES_CST_READER_COLLATOR_DATA_FLAG_INLINE_QOS | PRES_CST_READER_COLLATOR_DATA_FLAG_KEY;
        received.sample.inlineQos.pointer = reinterpret_cast<char *>(q.data());
        received.sample.inlineQos.length = (int32_t)q.size();
        return received;
    }

    /* A batch announcing count samples; only its announcement matters to the limits it fails. */
    COMMENDReceivedSample batch(int64_t sn, int32_t count)
    {
        COMMENDReceivedSample received = data(1, sn);
        received.sample.sampleInfo.pointer = reinterpret_cast<char *>(batchInfo.data());
        received.sample.sampleInfo.length = (int32_t)batchInfo.size();
        received.sample.batchSampleCount = count;
        received.sample.secondSn = received.sample.writerSn;
        return received;
    }

    struct Result {
        QELBool result;
        QELBool dataAvailable;
        int32_t lostCount, lostReason, rejectedCount, rejectedReason;
    };

    Result receive(PRESCstReaderCollatorRemoteWriterQueue *from, const COMMENDReceivedSample &received,
                   int64_t firstRelevant = 1, int32_t held = -1)
    {
        const QELNtpTime now = {10, 0};
        return receiveFrom(from, received, firstRelevant, 0, now, held);
    }

    /* As receive, from a writer of the given ownership strength, at now. */
    Result receiveFrom(PRESCstReaderCollatorRemoteWriterQueue *from, const COMMENDReceivedSample &received,
                       int64_t firstRelevant, int32_t strength, const QELNtpTime &now, int32_t held = -1)
    {
        return receiveBetween(from, received, firstRelevant, firstRelevant + 1, strength, now, held);
    }

    /*
     * As receiveFrom, the protocol's lowest number not yet received before the arrival and after it given: equal for
     * a sample that arrives behind a hole.
     */
    Result receiveBetween(PRESCstReaderCollatorRemoteWriterQueue *from, const COMMENDReceivedSample &received,
                          int64_t firstRelevant, int64_t nextRelevant, int32_t strength, const QELNtpTime &now,
                          int32_t held = -1)
    {
        Result out = {};
        PRESCstReaderCollatorKeyHash rejectedInstance;
        uint32_t qosMask = 0;
        uint32_t mask = 0;
        const REDASequenceNumber first = REDASequenceNumber_fromInt64(firstRelevant);
        const REDASequenceNumber next = REDASequenceNumber_fromInt64(nextRelevant);
        out.result = PRESCstReaderCollator_newData(collator, &out.dataAvailable, &out.lostCount, &out.lostReason,
                                                   &out.rejectedCount, &out.rejectedReason, &rejectedInstance, &qosMask,
                                                   from, &first, &next, QEL_TRUE, &received, nullptr, nullptr, strength,
                                                   held, &now, &now, &mask, changes, nullptr);
        return out;
    }

    /* The key hash of the bench's instance key: key in the first octet, the others zero. */
    static PRESCstReaderCollatorKeyHash keyHash(int key)
    {
        PRESCstReaderCollatorKeyHash hash;
        memset(&hash, 0, sizeof(hash));
        hash.value[0] = (unsigned char)key;
        hash.length = 16;
        hash.kind = PRES_CST_READER_COLLATOR_KEY_HASH_KIND_XCDR;
        return hash;
    }

    /* The instance of the key, or null while it has none. */
    const PRESCstReaderCollatorInstanceEntry *instanceOf(int key) const
    {
        const PRESCstReaderCollatorKeyHash hash = keyHash(key);
        const PRESCstReaderCollatorKeyedEntry *keyed = PRESCstReaderCollator_findKeyedEntry(collator, &hash);
        return keyed != nullptr ? keyed->instanceEntry : nullptr;
    }

    /* Everything readable taken into loan, to be ended by finish. */
    bool take(CollatorReceiveLoan &loan)
    {
        uint32_t mask = 0;
        return PRESCstReaderCollator_take(collator, nullptr, &loan.data, &loan.dataCount, &loan.infos, &loan.infoCount,
                                          nullptr, -1, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, -1, nullptr, &mask,
                                          changes) != 0;
    }

    /* Ends a loan, once: finishes its records and gives its arrays back. */
    void finish(CollatorReceiveLoan &loan)
    {
        if (loan.infos == nullptr) {
            return;
        }
        uint32_t mask = 0;
        PRESCstReaderCollator_finish(collator, loan.data, loan.dataCount, loan.infos, loan.infoCount, &mask, nullptr);
        void **infoArray = reinterpret_cast<void **>(loan.infos);
        PRESCstReaderCollator_returnSampleArrays(collator, &infoArray, &loan.data);
        loan.infos = nullptr;
    }

    /* The key octet of each polled entry's first sample, in polled order. */
    std::vector<int> polledKeys() const
    {
        std::vector<int> keys;
        for (PRESCstReaderCollatorEntry *e = collator->entryListHead; e != nullptr; e = e->nextPolled) {
            const PRESCstReaderCollatorSample *first =
                reinterpret_cast<const PRESCstReaderCollatorSample *>(REDAInlineList_getFirst(&e->samples));
            const unsigned char *u = static_cast<const unsigned char *>(first->userSample);
            keys.push_back(u[0]);
        }
        return keys;
    }
};

/*
 * A DATA_BATCH of 16-octet samples, one key octet each: the header, the samples, and their information. Its own
 * number is the writer's protocol number; its first sample's number follows the samples the writer numbered before.
 */
struct CollatorReceiveBatch {
    std::vector<unsigned char> payload = {0, 1, 0, 0};
    std::vector<unsigned char> info = std::vector<unsigned char>(4, 0);
    std::vector<size_t> records; /* where each sample's information starts */

    explicit CollatorReceiveBatch(std::initializer_list<uint8_t> keys)
        : CollatorReceiveBatch(std::vector<uint8_t>(keys))
    {}
    /*
     * With stamps, sample i carries the source timestamp {1, stamps[i]} in its information. With changes, a sample
     * whose change is 2 disposes its instance and one whose change is 1 unregisters it: a key-only sample whose key
     * hash and status travel in its own inline QoS. With values, sample i carries values[i] in a further octet
     * after its key (and three of padding): 20 octets of payload.
     */
    explicit CollatorReceiveBatch(const std::vector<uint8_t> &keys, const std::vector<uint32_t> &stamps = {},
                                  const std::vector<int32_t> &changes = {}, const std::vector<uint8_t> &values = {})
    {
        const unsigned char size = values.empty() ? 16 : 20;
        for (size_t i = 0; i < keys.size(); ++i) {
            std::vector<unsigned char> sample(size, 0);
            sample[4] = keys[i];
            if (i < values.size()) {
                sample[16] = values[i];
            }
            payload.insert(payload.end(), sample.begin(), sample.end());
            records.push_back(info.size());
            const int32_t change = i < changes.size() ? changes[i] : 0;
            /* Data (or a key), the inline QoS after the fields, then the payload's size; little-endian. */
            const unsigned char flags = (unsigned char)(change != 0 ? 0x22 : 0x08);
            if (i < stamps.size()) {
                /* With the timestamp flag: the seconds (1) and the fraction before the inline QoS. */
                const unsigned char record[12] = {0, (unsigned char)(flags | 0x01), 12, 0, size, 0, 0, 0, 1, 0, 0, 0};
                info.insert(info.end(), record, record + 12);
                for (int shift = 0; shift < 32; shift += 8) {
                    info.push_back((unsigned char)(stamps[i] >> shift));
                }
            } else {
                const unsigned char record[8] = {0, flags, 4, 0, size, 0, 0, 0};
                info.insert(info.end(), record, record + 8);
            }
            if (change != 0) {
                /* KEY_HASH, STATUS_INFO (most significant octet last on the wire), the sentinel. */
                std::vector<unsigned char> qos(32, 0);
                qos[0] = 0x70;
                qos[2] = 16;
                qos[4] = keys[i];
                qos[20] = 0x71;
                qos[22] = 4;
                qos[27] = (unsigned char)(change == 2 ? 1 : 2);
                qos[28] = 0x01;
                info.insert(info.end(), qos.begin(), qos.end());
            }
        }
    }

    /* The writer gave the sample at index up in the batch: its information stays, flagged. */
    void invalidate(size_t index) { info[records.at(index) + 1] |= 0x10; }

    /* The batch numbered sn whose first sample is numbered firstSample (below 0: sn too), announcing count. */
    COMMENDReceivedSample received(int64_t sn, int32_t count, int64_t firstSample = -1)
    {
        COMMENDReceivedSample r;
        memset(&r, 0, sizeof(r));
        r.sample.writerSn = REDASequenceNumber_fromInt64(sn);
        r.sample.secondSn = REDASequenceNumber_fromInt64(firstSample < 0 ? sn : firstSample);
        r.sample.flags = 0x1;
        r.sample.data.pointer = reinterpret_cast<char *>(payload.data());
        r.sample.data.length = (int32_t)payload.size();
        r.sample.sampleInfo.pointer = reinterpret_cast<char *>(info.data());
        r.sample.sampleInfo.length = (int32_t)info.size();
        r.sample.batchSampleCount = count;
        return r;
    }
};

#endif
