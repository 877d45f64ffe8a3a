#ifndef QEL_TESTS_DDS_DOMAIN_FILTEREDLOSSYPAIR_H
#define QEL_TESTS_DDS_DOMAIN_FILTEREDLOSSYPAIR_H

/*
 * Two lossy participants whose reader's side makes content-filtered topics of "value[0] >= %0" over its topic: the
 * teardown deletes them with the reader's side's groups; a reader's filter changes when a second filtered topic is
 * associated with it, and that association is undone before the reader goes.
 */
#include <gtest/gtest.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "LossyParticipant.h"
#include "dds/domain/ContentFilteredTopic.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantTopics.h"
#include "dds/domain/Entity.h"
#include "dds/infrastructure/String.h"
#include "pres/participant/Participant.h"

class FilteredLossyPairTest : public LossyPairTest {
protected:
    void TearDown() override
    {
        if (sides[1].participant != nullptr) {
            LoopbackParticipant_deleteGroups(sides[1].participant, nullptr, sides[1].subscriber);
            sides[1].subscriber = nullptr;
            for (DDS_ContentFilteredTopic *each : filtered)
                EXPECT_EQ(DDS_DomainParticipant_delete_contentfilteredtopic(sides[1].participant, each),
                          DDS_RETCODE_OK);
        }
        filtered.clear();
        LossyPairTest::TearDown();
    }

    /* The filtered topic `name` of the reader's side, "value[0] >= threshold" through the class; null when not made. */
    DDS_ContentFilteredTopic *makeFirstOctetTopic(const std::string &name, int threshold, const char *filterClass)
    {
        DDS_StringSeq parameters = DDS_SEQUENCE_INITIALIZER;
        if (!DDS_StringSeq_ensure_length(&parameters, 1, 1))
            return nullptr;
        *DDS_StringSeq_get_reference(&parameters, 0) = DDS_String_dup(std::to_string(threshold).c_str());
        DDS_ContentFilteredTopic *topic = DDS_DomainParticipant_create_contentfilteredtopic_with_filter(
            sides[1].participant, name.c_str(), sides[1].topic, "value[0] >= %0", &parameters, filterClass);
        DDS_StringSeq_finalize(&parameters);
        if (topic != nullptr)
            filtered.push_back(topic);
        return topic;
    }

    /* The reader's filter changes to wider's: wider (made) is associated with the reader too. */
    void associateToo(DDS_DataReader *reader, DDS_ContentFilteredTopic *wider)
    {
        ASSERT_NE(wider, nullptr);
        ASSERT_EQ(DDS_ContentFilteredTopic_associate_readerI(DDS_DomainParticipant_as_entityI(sides[1].participant),
                                                             &wider->description, reader),
                  DDS_RETCODE_OK);
    }

    /* The reader holds both topics' associations; its deletion undoes one of them: this undoes wider's. */
    void disassociateWider(DDS_DataReader *reader, DDS_ContentFilteredTopic *wider)
    {
        int32_t status = 0;
        DDS_Entity *entity = DDS_DomainParticipant_as_entityI(sides[1].participant);
        EXPECT_TRUE(PRESContentFilteredTopic_disassociateReader(
            static_cast<PRESContentFilteredTopic *>(wider->description.presentation_topic)->participant,
            reader->presentation_reader, &status, DDS_Entity_get_workerI(entity)));
    }

    std::vector<DDS_ContentFilteredTopic *> filtered;
};

#endif
