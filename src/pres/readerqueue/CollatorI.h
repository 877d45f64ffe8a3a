#ifndef QEL_PRES_READERQUEUE_COLLATORI_H
#define QEL_PRES_READERQUEUE_COLLATORI_H

#include "pres/readerqueue/Collator.h"

/* The keyed entry whose primary (or secondary) key hash a keyed-list node holds. */
PRESCstReaderCollatorKeyedEntry *PRESCstReaderCollator_keyedEntryOfNode(const REDASkiplistNode *node,
                                                                        QELBool secondary);
/* Value and length of a key hash, at most 16 octets copied. */
void PRESCstReaderCollator_storeKeyHash(PRESCstReaderCollatorStoredKeyHash *stored,
                                        const PRESCstReaderCollatorKeyHash *keyHash);
/*
 * A zeroed keyed entry from its pool, filed in the keyed lists under its key
 * hashes (the secondary one only when that list exists and it is not empty)
 * and put in the minimal-state list; null when the pool or a list refuses.
 */
PRESCstReaderCollatorKeyedEntry *PRESCstReaderCollator_newKeyedEntry(PRESCstReaderCollator *self,
                                                                     const PRESCstReaderCollatorKeyHash *keyHash,
                                                                     const PRESCstReaderCollatorKeyHash *secondary);

/* The instance's node of a remote writer queue, or null. */
PRESCstReaderCollatorInstanceWriter *
PRESCstReaderCollator_findInstanceWriter(const PRESCstReaderCollatorInstanceEntry *instance,
                                         const PRESCstReaderCollatorRemoteWriterQueue *queue);
/* The instance's writers its max_remote_writers_per_instance counts: exempt queues take no place. */
int32_t PRESCstReaderCollator_getLimitedInstanceWriterCount(const PRESCstReaderCollatorInstanceEntry *instance);
/* GUIDs as four unsigned 32-bit words in order: -1, 0 or 1. */
int PRESCstReaderCollator_compareGuid(const MIGRtpsGuid *left, const MIGRtpsGuid *right);
/* The keyed entry's primary key hash with the kind of the accepted representation; kind 0 when it is empty. */
void PRESCstReaderCollator_copyPrimaryKeyHash(const PRESCstReaderCollator *self, PRESCstReaderCollatorKeyHash *keyHash,
                                              const PRESCstReaderCollatorKeyedEntry *keyedEntry);
/* Serializes the sample's key into a new key buffer of the instance; false after logging. */
QELBool PRESCstReaderCollator_serializeKey(PRESCstReaderCollator *self, PRESCstReaderCollatorInstanceEntry *instance,
                                           const void *userSample);
/* The first half of removal: the registered state goes and the key record moves to the minimal-state list. */
void PRESCstReaderCollator_dropInstanceEntry(PRESCstReaderCollator *self, PRESCstReaderCollatorKeyedEntry *keyedEntry);
/* The second half: the key record's virtual writer entries go, and with freeKeyedEntry the record itself. */
void PRESCstReaderCollator_releaseKeyedEntry(PRESCstReaderCollator *self, PRESCstReaderCollatorKeyedEntry *keyedEntry,
                                             QELBool freeKeyedEntry);

/* Filters see serialized samples: the type plug-in's kind holds no plain sample, or the property asks for it. */
QELBool PRESCstReaderCollator_readsSerializedSamples(const PRESCstReaderCollator *self);
/*
 * Judges a sample without a verdict with the reader's content filter on its deserialized data: 1 passes, 2 fails,
 * kept as the instance's verdict when verdicts are cached. Samples the filter judged serialized, or cannot judge,
 * keep what they have.
 */
void PRESCstReaderCollator_judgeSample(PRESCstReaderCollator *self, PRESCstReaderCollatorKeyedEntry *keyedEntry,
                                       PRESCstReaderCollatorSample *sample);
/*
 * The time-based filter: whether a sample of writer (null: unknown) stamped stamp (null: none), judged at now,
 * comes sooner than the minimum separation after the last sample its instance admitted; waited when it was held in
 * its writer's entries before admission.
 */
QELBool PRESCstReaderCollator_isTooSoon(const PRESCstReaderCollator *self,
                                        const PRESCstReaderCollatorInstanceEntry *instance, const MIGRtpsGuid *writer,
                                        const QELNtpTime *stamp, QELBool waited, const QELNtpTime *now);
/* The instance admitted a sample of writer (null: unknown) stamped stamp (null: none) at now, waited or not. */
void PRESCstReaderCollator_noteAccepted(PRESCstReaderCollatorInstanceEntry *instance, const MIGRtpsGuid *writer,
                                        const QELNtpTime *stamp, QELBool waited, const QELNtpTime *now);
/* Whether the entry waited in its writer's entries before admission. */
QELBool PRESCstReaderCollator_hasWaited(const PRESCstReaderCollatorEntry *entry);

/*
 * The buffer one pass of serialized query-condition evaluations shares, set
 * up in stream: the collator's own when it has one, else a heap buffer of
 * the type's largest serialized size. memory stays null when the pass needs
 * none (no serialized evaluation, a serialized binding, or a fast-pool
 * limit); false when one was needed and could not be had.
 */
QELBool PRESCstReaderCollator_borrowSerializationBuffer(PRESCstReaderCollator *self, QELBool evaluateOnSerialized,
                                                        QELCdrStream *stream, unsigned char **memory);
/* Frees a borrowed buffer unless it is the collator's own. */
void PRESCstReaderCollator_returnSerializationBuffer(PRESCstReaderCollator *self, unsigned char *memory);

/*
 * An instance-based query condition's verdict kept on the instance, per slot: one slot judging the instance in the
 * current generation says nothing of the others.
 */
QELBool PRESCstReaderCollator_hasCachedQueryVerdict(const PRESCstReaderCollator *self,
                                                    const PRESCstReaderCollatorKeyedEntry *keyedEntry, int32_t slot);
void PRESCstReaderCollator_cacheQueryVerdict(const PRESCstReaderCollator *self,
                                             PRESCstReaderCollatorKeyedEntry *keyedEntry, int32_t slot, QELBool passed);

#endif
