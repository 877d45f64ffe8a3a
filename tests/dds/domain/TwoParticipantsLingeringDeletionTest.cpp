/*
 * A reliable writer deleted while its reader on the other participant holds back acknowledgements (its keep-all queue
 * is full and it takes nothing) waits a while for them before it goes, and lets go of its locks meanwhile. Another
 * application thread acting on the same publisher, topic or participant during that wait must find the writer still
 * there, or gone for good: the publisher and the topic are refused deletion while it lives, deletions of the same
 * publisher's contents or of its other writer succeed once each, and nothing is destroyed twice.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/domain/DomainParticipantGroups.h"
#include "dds/domain/DomainParticipantTopics.h"
#include "dds/domain/Publisher.h"
#include "support/TestDomain.h"
#include "support/Watchdog.h"

namespace {

const DDS_Long kLingeringReaderSamples = 3;
const uint32_t kLingeringWrites = 8;

class TwoParticipantsLingeringDeletion : public ::testing::Test, protected LoopbackPair {
protected:
    void TearDown() override { deleteAll(); }

    /* Members: the listeners of what a failed case left behind still count into them until the pair goes. */
    MatchedCounts readerCounts, firstCounts, secondCounts;

    DDS_DataWriter *makeWriter(MatchedCounts *counts)
    {
        return KeyedOctets_makeReliableWriter(publisher, topics[0], counts, [](DDS_DataWriterQos &qos) {
            /* The longest a deletion waits for acknowledgements. */
            qos.reliability.max_blocking_time = {1, 0u};
        });
    }

    /* Writes more than the reader takes in: the writer then holds samples the reader never acknowledges. */
    void overfill(DDS_DataWriter *writer, const char *key)
    {
        for (uint32_t n = 0; n < kLingeringWrites; ++n)
            ASSERT_EQ(KeyedOctets_write(writer, key, n), DDS_RETCODE_OK) << n;
    }
};

TEST_F(TwoParticipantsLingeringDeletion, WhatOthersDoWhileADeletedWriterWaitsForAcknowledgementsIsSound)
{
    enum Other { kDeletePublisher, kDeleteTopic, kEmptyPublisher, kDeleteOtherWriter, kCreateWriter };
    const struct {
        const char *name;
        Other other;
        bool twoWriters;
        bool emptying;             /* the deleting thread empties the publisher instead, waiting on the first writer */
        DDS_ReturnCode_t expected; /* what the other thread's call returns while the deleted writer waits */
    } cases[] = {
        {"the publisher deleted", kDeletePublisher, false, false, DDS_RETCODE_PRECONDITION_NOT_MET},
        {"the topic deleted", kDeleteTopic, false, false, DDS_RETCODE_PRECONDITION_NOT_MET},
        {"the publisher emptied", kEmptyPublisher, true, false, DDS_RETCODE_OK},
        {"the other writer deleted", kDeleteOtherWriter, true, false, DDS_RETCODE_OK},
        {"a writer made in the publisher", kCreateWriter, false, false, DDS_RETCODE_OK},
        {"a writer made in the publisher being emptied", kCreateWriter, false, true, DDS_RETCODE_OK},
        {"the publisher deleted while it is emptied", kDeletePublisher, false, true, DDS_RETCODE_PRECONDITION_NOT_MET},
        {"the other writer deleted while the publisher is emptied", kDeleteOtherWriter, true, true, DDS_RETCODE_OK},
    };
    Watchdog watchdog(300, "deletions beside a lingering writer");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        ASSERT_NO_FATAL_FAILURE(makeDiscovering("TwoParticipantsLingeringDeletion", "LingeringOctets",
                                                "DDS::KeyedOctets", DDS_KeyedOctetsTypeSupport_register_type));
        readerCounts.reset();
        firstCounts.reset();
        secondCounts.reset();
        DDS_DataReader *reader =
            KeyedOctets_makeReader(subscriber, &topics[1]->description, &readerCounts, [](DDS_DataReaderQos &qos) {
                qos.resource_limits.max_samples = kLingeringReaderSamples;
                qos.resource_limits.initial_samples = 1;
            });
        ASSERT_NE(reader, nullptr);
        DDS_DataWriter *first = makeWriter(&firstCounts);
        ASSERT_NE(first, nullptr);
        DDS_DataWriter *second = c.twoWriters ? makeWriter(&secondCounts) : nullptr;
        ASSERT_TRUE(c.twoWriters ? second != nullptr : true);
        ASSERT_TRUE(KeyedOctets_eventually([&] {
            return readerCounts.reader == (c.twoWriters ? 2 : 1) && firstCounts.writer == 1 &&
                   (!c.twoWriters || secondCounts.writer == 1);
        }));
        ASSERT_NO_FATAL_FAILURE(overfill(first, "first"));
        if (second != nullptr)
            ASSERT_NO_FATAL_FAILURE(overfill(second, "second"));

        std::atomic<bool> deleted{false};
        DDS_ReturnCode_t firstResult = DDS_RETCODE_ERROR;
        std::thread deleting([&] {
            firstResult = c.emptying ? DDS_Publisher_delete_contained_entities(publisher)
                                     : DDS_Publisher_delete_datawriter(publisher, first);
            deleted = true;
        });
        /* Not an assertion of time: the deletion waits up to a second for acknowledgements that never come. */
        KeyedOctets_pause(0.2);
        const bool stillWaiting = !deleted.load();
        DDS_ReturnCode_t otherResult = DDS_RETCODE_ERROR;
        DDS_DataWriter *made = nullptr;
        switch (c.other) {
        case kDeletePublisher:
            otherResult = DDS_DomainParticipant_delete_publisher(participants[0], publisher);
            break;
        case kDeleteTopic:
            otherResult = DDS_DomainParticipant_delete_topic(participants[0], topics[0]);
            break;
        case kEmptyPublisher:
            otherResult = DDS_Publisher_delete_contained_entities(publisher);
            break;
        case kDeleteOtherWriter:
            otherResult = DDS_Publisher_delete_datawriter(publisher, second);
            break;
        case kCreateWriter:
            made = makeWriter(&secondCounts);
            otherResult = made != nullptr ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;
            break;
        }
        deleting.join();
        EXPECT_TRUE(stillWaiting) << "the deletion did not wait: the case shows nothing";
        EXPECT_EQ(firstResult, DDS_RETCODE_OK);
        EXPECT_EQ(otherResult, c.expected);
        if (otherResult == DDS_RETCODE_OK && (c.other == kDeletePublisher || c.other == kDeleteTopic)) {
            /* Gone already: the pair's deletion must not try again. */
            if (c.other == kDeletePublisher)
                publisher = nullptr;
            else
                topics[0] = nullptr;
        }
        /*
         * What is left: the writer made beside a single deletion; beside the emptying, it may have gone with the
         * publisher's contents, made before the emptying went on. The reader's side sees every writer that went go.
         */
        DDS_DataWriterSeq writers = DDS_SEQUENCE_INITIALIZER;
        DDS_Long left = 0;
        if (publisher != nullptr) {
            ASSERT_EQ(DDS_Publisher_get_all_datawriters(publisher, &writers), DDS_RETCODE_OK);
            left = DDS_DataWriterSeq_get_length(&writers);
            EXPECT_EQ(left, made != nullptr && !c.emptying ? 1 : left);
            EXPECT_LE(left, made != nullptr ? 1 : 0);
            DDS_DataWriterSeq_finalize(&writers);
        }
        EXPECT_TRUE(KeyedOctets_eventually([&] { return readerCounts.reader == left; })) << readerCounts.reader;
        if (left == 1) {
            EXPECT_EQ(KeyedOctets_write(made, "made", 1), DDS_RETCODE_OK);
            std::vector<KeyedOctetsHeld> took;
            EXPECT_TRUE(KeyedOctets_eventually([&] {
                KeyedOctets_readOrTake(reader, true, &took);
                for (const KeyedOctetsHeld &each : took)
                    if (each.key == "made")
                        return true;
                return false;
            })) << "the writer made beside the deletion delivers nothing";
        }
        /* Nothing of the deleted writers is left: the publisher and the topic go. */
        if (publisher != nullptr) {
            EXPECT_EQ(DDS_Publisher_delete_contained_entities(publisher), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipant_delete_publisher(participants[0], publisher), DDS_RETCODE_OK);
            publisher = nullptr;
        }
        EXPECT_EQ(DDS_DomainParticipant_delete_topic(participants[0], topics[0]), DDS_RETCODE_OK);
        topics[0] = nullptr;
    }
}

} // namespace
