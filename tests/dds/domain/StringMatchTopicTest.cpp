#include <gtest/gtest.h>

#include <fnmatch.h>
#include <string.h>

#include <string>

#include "FactoryParticipantFixture.h"
#include "dds/domain/ContentFilteredTopic.h"
#include "dds/sqlfilter/FactoryTypes.h"
#include "pres/participant/ParticipantI.h"

namespace {

class StringMatchTopicTest : public FactoryParticipantFixture {};

struct NameSample {
    const char *name;
};

/*
 * Through the participant's own "DDSSTRINGMATCH" filter: the pattern written
 * into the expression moves into parameter 0, the real SQL filter compiles
 * "name MATCH %0", and names match as fnmatch matches them.
 */
TEST_F(StringMatchTopicTest, AStringMatchTopicMatchesNamesAsFnmatchDoes)
{
    FactoryTypes types;
    PRESTypePlugin named = PairTypePlugin::make(false);
    named.typeCode = types.structure("Named", {{"name", types.string(64)}});
    named.endpointTypeName = "Named";
    ASSERT_EQ(DDS_DomainParticipant_register_type(participant, "Named", &named, nullptr), DDS_RETCODE_OK);
    DDS_Topic *names =
        DDS_DomainParticipant_create_topic(participant, "Names", "Named", &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(names, nullptr);
    PRESParticipant *presentation = DDS_DomainParticipant_get_presentation_participantI(participant);
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);

    const char *const patterns[] = {"A*", "?b*", "[ab]c", "a/*"};
    const char *const candidates[] = {"Abc", "A", "abc", "bbx", "ac", "cc", "a/b", "a/b/c", ""};
    /* One sequence for every topic: a pattern must not leak into the next topic's parameters. */
    DDS_StringSeq parameters = DDS_SEQUENCE_INITIALIZER;
    int index = 0;
    for (const char *pattern : patterns) {
        const std::string expression = std::string("name MATCH '") + pattern + "'";
        const std::string name = "Matching" + std::to_string(index++);
        DDS_ContentFilteredTopic *filtered = DDS_DomainParticipant_create_contentfilteredtopic_with_filter(
            participant, name.c_str(), names, expression.c_str(), &parameters, "DDSSTRINGMATCH");
        ASSERT_NE(filtered, nullptr) << pattern;
        PRESContentFilteredTopic *record =
            static_cast<PRESContentFilteredTopic *>(filtered->description.presentation_topic);
        ASSERT_NE(record, nullptr);
        REDACursor *cursor =
            PRESParticipant_startCursorI(presentation, PRES_PARTICIPANT_CURSOR_CONTENT_FILTERED_TOPIC, worker);
        ASSERT_NE(cursor, nullptr);
        ASSERT_TRUE(REDACursor_gotoWeakReference(cursor, nullptr, &record->self));
        PRESParticipantContentFilteredTopicRW *area =
            (PRESParticipantContentFilteredTopicRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        ASSERT_NE(area, nullptr);
        EXPECT_STREQ(area->filterExpression, "name MATCH %0") << pattern;
        PRESContentFilterPolicy policy = area->policy;
        REDACursor_finishReadWriteArea(cursor);
        REDACursor_finish(cursor);
        EXPECT_EQ(DDS_StringSeq_get_length(&parameters), 0) << "the caller's parameters stay as given";
        ASSERT_NE(policy.compiledFilter, nullptr) << pattern;
        for (const char *candidate : candidates) {
            NameSample sample = {candidate};
            const bool expected = fnmatch(pattern, candidate, FNM_NOESCAPE | FNM_PATHNAME) == 0;
            EXPECT_EQ(policy.evaluate(policy.filterObject, policy.compiledFilter, &sample, nullptr) != 0, expected)
                << pattern << " on " << candidate;
        }
        /* The compiled filter goes with the topic, freed once: a second free would fail the run. */
        EXPECT_EQ(DDS_DomainParticipant_delete_contentfilteredtopic(participant, filtered), DDS_RETCODE_OK) << pattern;
    }
    DDS_StringSeq_finalize(&parameters);
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant, names), DDS_RETCODE_OK);
}

} // namespace
