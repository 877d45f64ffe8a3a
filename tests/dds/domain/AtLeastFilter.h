#ifndef QEL_TESTS_DDS_DOMAIN_ATLEASTFILTER_H
#define QEL_TESTS_DDS_DOMAIN_ATLEASTFILTER_H

#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <mutex>
#include <vector>

#include "PairTypePlugin.h"
#include "dds/domain/ContentFilter.h"
#include "dds/domain/ContentFilteredTopic.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantTopics.h"
#include "dds/infrastructure/String.h"

/* A filter "value >= %0" over pair samples, read in their serialized form (key, value after the header). */
struct AtLeastFilter {
    static DDS_ReturnCode_t compile(void *, void **compileData, const char *, const DDS_StringSeq *parameters,
                                    const DDS_TypeCode *, const char *, void *)
    {
        DDS_StringSeq *given = const_cast<DDS_StringSeq *>(parameters);
        const char *threshold = DDS_StringSeq_get_length(given) > 0 ? *DDS_StringSeq_get_reference(given, 0) : nullptr;
        if (threshold == nullptr) {
            return DDS_RETCODE_BAD_PARAMETER;
        }
        *compileData = reinterpret_cast<void *>(static_cast<intptr_t>(atoi(threshold)));
        return DDS_RETCODE_OK;
    }
    static DDS_Boolean evaluate(void *, void *compileData, const void *sample, const DDS_FilterSampleInfo *)
    {
        return static_cast<const PairSample *>(sample)->value >=
               static_cast<int32_t>(reinterpret_cast<intptr_t>(compileData));
    }
    static DDS_Boolean evaluateSerialized(void *, void *compileData, QELCdrStream *stream, const DDS_FilterSampleInfo *)
    {
        PairSample sample = {};
        memcpy(&sample, stream->currentPosition, sizeof(sample));
        return evaluate(nullptr, compileData, &sample, nullptr);
    }
    /* The compile data of every finalize call so far, in order. */
    static std::vector<intptr_t> finalized()
    {
        std::lock_guard<std::mutex> hold(record().lock);
        return record().calls;
    }
    static void clearFinalized()
    {
        std::lock_guard<std::mutex> hold(record().lock);
        record().calls.clear();
    }
    /* Called from the application's thread when a filtered topic goes, and from the participant's event thread when
       a remote reader's match goes: the record is shared by every participant of the test program. */
    static void finalize(void *, void *compileData)
    {
        std::lock_guard<std::mutex> hold(record().lock);
        record().calls.push_back(reinterpret_cast<intptr_t>(compileData));
    }

private:
    struct Record {
        std::mutex lock;
        std::vector<intptr_t> calls;
    };
    static Record &record()
    {
        static Record shared;
        return shared;
    }
};

/*
 * The topic "BigValues": the samples of a pair topic whose value is at least 10, through the filter registered as
 * "AtLeast"; null when the filter or the topic could not be made.
 */
inline DDS_ContentFilteredTopic *createAtLeastTenTopic(DDS_DomainParticipant *participant, DDS_Topic *related)
{
    DDS_ContentFilter filter;
    memset(&filter, 0, sizeof(filter));
    filter.compile = AtLeastFilter::compile;
    filter.evaluate = AtLeastFilter::evaluate;
    filter.finalize = AtLeastFilter::finalize;
    if (DDS_ContentFilter_register_filter(participant, "AtLeast", &filter, AtLeastFilter::evaluateSerialized, nullptr,
                                          nullptr, 0) != DDS_RETCODE_OK) {
        return nullptr;
    }
    DDS_StringSeq parameters = DDS_SEQUENCE_INITIALIZER;
    if (!DDS_StringSeq_ensure_length(&parameters, 1, 1)) {
        return nullptr;
    }
    *DDS_StringSeq_get_reference(&parameters, 0) = DDS_String_dup("10");
    DDS_ContentFilteredTopic *filtered = DDS_DomainParticipant_create_contentfilteredtopic_with_filter(
        participant, "BigValues", related, "value >= %0", &parameters, "AtLeast");
    DDS_StringSeq_finalize(&parameters);
    return filtered;
}

#endif
