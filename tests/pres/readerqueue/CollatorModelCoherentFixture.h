#ifndef QEL_TESTS_PRES_READERQUEUE_COLLATORMODELCOHERENTFIXTURE_H
#define QEL_TESTS_PRES_READERQUEUE_COLLATORMODELCOHERENTFIXTURE_H

#include "pres/readerqueue/CollatorReceiveFixture.h"

/* Puts a DATA or DATA_BATCH of the bench into the coherent set numbered set (below 2^32): its inline QoS names it. */
inline void CollatorModelCoherent_inSet(CollatorReceiveBench &bench, COMMENDReceivedSample &received, int64_t set)
{
    bench.inlineQos.push_back({0x56, 0, 8, 0, 0, 0, 0, 0, (unsigned char)set, (unsigned char)(set >> 8),
                               (unsigned char)(set >> 16), (unsigned char)(set >> 24), 1, 0, 0, 0});
    received.sample.flags |= PRES_CST_READER_COLLATOR_DATA_FLAG_INLINE_QOS;
    received.sample.inlineQos.pointer = reinterpret_cast<char *>(bench.inlineQos.back().data());
    received.sample.inlineQos.length = (int32_t)bench.inlineQos.back().size();
}

/* The bench's receive, from a writer of the given ownership strength. */
inline CollatorReceiveBench::Result CollatorModelCoherent_receive(CollatorReceiveBench &bench,
                                                                  PRESCstReaderCollatorRemoteWriterQueue *writer,
                                                                  COMMENDReceivedSample &received,
                                                                  int64_t firstRelevant, int32_t strength)
{
    received.writerGuid = writer->writerGuid;
    const QELNtpTime now = {10, 0};
    return bench.receiveFrom(writer, received, firstRelevant, strength, now);
}

#endif
