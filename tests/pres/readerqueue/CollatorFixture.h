#ifndef QEL_TESTS_PRES_READERQUEUE_COLLATORFIXTURE_H
#define QEL_TESTS_PRES_READERQUEUE_COLLATORFIXTURE_H

#include <string.h>

#include "cdr/Stream.h"
#include "pres/readerqueue/Collator.h"
#include "pres/readerqueue/CollatorI.h"
#include "pres/readerqueue/ReaderQueueFixture.h"
#include "pres/readerqueue/TwelveByteKeyCodec.h"

/* A type plug-in with a 12-byte key; samples are 16-byte heap blocks, counted so leaks and misuse show. */
struct CollatorFakeType : TwelveByteKeyCodec {
    static int32_t &keyKind()
    {
        static int32_t kind = PRES_CST_READER_COLLATOR_KEY_KIND_SERIALIZED;
        return kind;
    }
    static int32_t getKeyKind() { return keyKind(); }
    static void *create(PRESTypePluginEndpointData) { return new char[16](); }
    static QELBool destroy(PRESTypePluginEndpointData, void *sample)
    {
        delete[] static_cast<char *>(sample);
        return QEL_TRUE;
    }
    static void *get(PRESTypePluginEndpointData, void **handle)
    {
        *handle = nullptr;
        return new char[16]();
    }
    static void giveBack(PRESTypePluginEndpointData, void *sample, void *) { delete[] static_cast<char *>(sample); }

    PRESTypePlugin plugin;
    CollatorFakeType()
    {
        memset(&plugin, 0, sizeof(plugin));
        plugin.get_key_kind = getKeyKind;
        plugin.get_serialized_key_max_size = keyMaxSize;
        plugin.create_sample = create;
        plugin.destroy_sample = destroy;
        plugin.get_sample = get;
        plugin.return_sample = giveBack;
        plugin.serialize_key = serializeKey;
        plugin.deserialize_key = deserializeKey;
        plugin.deserialize = deserializeKey;
        plugin.instance_to_keyhash = toKeyHash;
    }
};

inline PRESCstReaderCollatorKeyHash CollatorFixture_keyHash(uint8_t first, uint32_t length = 16,
                                                            int32_t kind = PRES_CST_READER_COLLATOR_KEY_HASH_KIND_XCDR)
{
    PRESCstReaderCollatorKeyHash keyHash;
    memset(&keyHash, 0, sizeof(keyHash));
    for (uint32_t i = 0; i < 16; ++i) {
        keyHash.value[i] = (unsigned char)(first + i);
    }
    keyHash.length = length;
    keyHash.kind = kind;
    return keyHash;
}

/* A collator over the fake type, deleted with the fixture. */
struct CollatorHolder {
    CollatorFakeType type;
    PRESCstReaderCollator *collator = nullptr;
    int reader = 0;

    explicit CollatorHolder(const PRESCstReaderCollatorProperty &property,
                            PRESReaderQueueVirtualWriterList *virtualWriters = nullptr)
    {
        collator =
            PRESCstReaderCollator_new(&property, &reader, &type.plugin, nullptr, nullptr, virtualWriters, &reader);
    }
    ~CollatorHolder() { PRESCstReaderCollator_delete(collator); }
    CollatorHolder(const CollatorHolder &) = delete;
    CollatorHolder &operator=(const CollatorHolder &) = delete;

    /* A known instance, registered unless told otherwise. */
    PRESCstReaderCollatorKeyedEntry *instance(uint8_t first, bool registered = true)
    {
        PRESCstReaderCollatorKeyHash keyHash = CollatorFixture_keyHash(first);
        PRESCstReaderCollatorKeyedEntry *keyedEntry = PRESCstReaderCollator_newKeyedEntry(collator, &keyHash, nullptr);
        if (keyedEntry != nullptr && registered) {
            QELNtpTime now = {5, 0};
            char sample[16] = {(char)first};
            if (PRESCstReaderCollator_addRegisteredInstanceEntry(collator, keyedEntry, QEL_TRUE, &now, sample) ==
                nullptr) {
                return nullptr;
            }
        }
        return keyedEntry;
    }
};

inline PRESCstReaderCollatorProperty CollatorFixture_property()
{
    PRESCstReaderCollatorProperty property;
    PRESCstReaderCollatorProperty_initialize(&property);
    return property;
}

/* Installs a query condition in slot 0 that passes the samples evaluate passes (not on serialized data, not per
 * instance): whether the collator took it. */
inline bool CollatorFixture_setSlotZeroFilter(PRESCstReaderCollator *collator,
                                              PRESCstReaderCollatorEvaluateFunction evaluate)
{
    uint32_t changes[33] = {};
    return PRESCstReaderCollator_setQueryCondition(collator, 0, nullptr, nullptr, nullptr, nullptr, evaluate, nullptr,
                                                   0, QEL_FALSE, changes) != 0;
}

#endif
