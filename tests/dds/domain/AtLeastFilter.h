#ifndef QEL_TESTS_DDS_DOMAIN_ATLEASTFILTER_H
#define QEL_TESTS_DDS_DOMAIN_ATLEASTFILTER_H

#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "PairTypePlugin.h"
#include "dds/domain/ContentFilter.h"
#include "dds/domain/ContentFilteredTopic.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantTopics.h"
#include "dds/infrastructure/String.h"
#include "pres/participant/ParticipantI.h"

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
    static void finalize(void *, void *) {}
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

/*
 * The entity layer has no deletion of content-filtered topics yet: the record goes as its creation made it, with
 * its counts on the filter type and on the related topic.
 */
inline void removeFilteredTopic(DDS_DomainParticipant *participant, DDS_ContentFilteredTopic *filtered)
{
    PRESParticipant *presentation = DDS_DomainParticipant_get_presentation_participantI(participant);
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    PRESContentFilteredTopic *record =
        static_cast<PRESContentFilteredTopic *>(filtered->description.presentation_topic);
    PRESTopic *related = record->relatedTopic;
    REDACursor *cursor =
        PRESParticipant_startCursorI(presentation, PRES_PARTICIPANT_CURSOR_CONTENT_FILTERED_TOPIC, worker);
    /* Removal under the table's lock, as the participant's own removals: the clean-up thread walks the table. */
    ASSERT_TRUE(REDACursor_lockTable(cursor, nullptr));
    ASSERT_TRUE(REDACursor_gotoWeakReference(cursor, nullptr, &record->self));
    PRESParticipantContentFilteredTopicRW *area =
        (PRESParticipantContentFilteredTopicRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->localEndpointCount, 0) << "its readers were deleted";
    PRESContentFilterPolicy policy = area->policy;
    REDACursor_finishReadWriteArea(cursor);
    REDACursor_removeRecord(cursor, nullptr, nullptr);
    REDACursor_unlockTable(cursor);
    REDACursor_finish(cursor);
    PRESContentFilter_callFinalize(&policy);
    EXPECT_TRUE(PRESParticipant_updateReferenceCountToContentFilterType(presentation, &policy.filterType, -1, worker));
    EXPECT_TRUE(PRESParticipant_changeLocalEndpointCountInLocalTopic(presentation, &related->self, -1, worker));
}

#endif
