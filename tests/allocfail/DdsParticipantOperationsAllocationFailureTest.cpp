/*
 * Operations of a participant made unarmed, each with one allocation failing
 * and with the heap exhausted from one on: type registration, topics and
 * content-filtered topics made and deleted, the groups' contained entities
 * deleted, default group QoS set, QoS read back, and the groups the participant
 * makes on first use. Each attempt either does the whole work or reports a
 * failure that leaves the participant as it was, and what it holds serves on.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/domain/ContentFilteredTopic.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/LoopbackParticipant.h"
#include "dds/infrastructure/String.h"
#include "log/Log.h"
#include "support/FailingHeap.h"
#include "support/KeyedXmlType.h"
#include "support/TempPath.h"
#include "support/TestDomain.h"

namespace {

/* Tells how many failures a sweep of the running test reached, in a full run; gives the number back. */
uint64_t DdsParticipantOperations_note(uint64_t reached)
{
    if (getenv("QEL_ALLOCFAIL_FULL") != nullptr) {
        printf("%s: %llu failures reached\n", ::testing::UnitTest::GetInstance()->current_test_info()->name(),
               (unsigned long long)reached);
    }
    return reached;
}

int DdsParticipantOperations_dropLine(const char *)
{
    return 0;
}

const char *kFilter = "id > %0";

/* A sequence of the strings given, owned. */
struct OwnedStrings {
    DDS_StringSeq sequence = DDS_SEQUENCE_INITIALIZER;
    explicit OwnedStrings(const std::vector<std::string> &strings)
    {
        EXPECT_TRUE(DDS_StringSeq_set_length(&sequence, (DDS_Long)strings.size()));
        for (size_t i = 0; i < strings.size(); ++i) {
            *DDS_StringSeq_get_reference(&sequence, (DDS_Long)i) = DDS_String_dup(strings[i].c_str());
        }
    }
    ~OwnedStrings() { DDS_StringSeq_finalize(&sequence); }
    OwnedStrings(const OwnedStrings &) = delete;
    OwnedStrings &operator=(const OwnedStrings &) = delete;
};

/*
 * One participant, made unarmed, with the string type "Text" and its topic "Notes", the keyed type "Keyed" and
 * its topic "Rows", a publisher and a subscriber.
 */
class DdsParticipantOperations : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        const int domain = TestDomain_for("DdsParticipantOperations");
        ASSERT_GE(domain, 0) << "no test domain left";
        ASSERT_TRUE(keyed_.load(testTempPath("DdsParticipantOperationsKeyed.xml")));
        /* Named, so that its QoS holds the names' strings as well. */
        DDS_DomainParticipantQos qos;
        LoopbackParticipant_initializeQos(factory_, {}, &qos);
        qos.participant_name.name = DDS_String_dup("Operations");
        qos.participant_name.role_name = DDS_String_dup("swept");
        participant_ = DDS_DomainParticipantFactory_create_participant(factory_, domain, &qos, nullptr, 0);
        DDS_DomainParticipantQos_finalize(&qos);
        ASSERT_NE(participant_, nullptr);
        ASSERT_EQ(DDS_StringTypeSupport_register_type(participant_, "Text"), DDS_RETCODE_OK);
        ASSERT_EQ(keyed_.registerWith(participant_, "Keyed"), DDS_RETCODE_OK);
        notes_ = DDS_DomainParticipant_create_topic(participant_, "Notes", "Text", &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(notes_, nullptr);
        rows_ = DDS_DomainParticipant_create_topic(participant_, "Rows", "Keyed", &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(rows_, nullptr);
        publisher_ = DDS_DomainParticipant_create_publisher(participant_, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(publisher_, nullptr);
        subscriber_ = DDS_DomainParticipant_create_subscriber(participant_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(subscriber_, nullptr);
        QELLog_setPrintFunction(DdsParticipantOperations_dropLine);
    }
    void TearDown() override
    {
        QELLog_setPrintFunction(QELLog_getDefaultPrintFunction());
        if (participant_ != nullptr) {
            LoopbackParticipant_deleteGroups(participant_, publisher_, subscriber_);
            EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant_, rows_), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant_, notes_), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant_), DDS_RETCODE_OK);
        }
        keyed_.release();
    }

    /* The names of the user topics the participant lists. */
    std::set<std::string> topicNames()
    {
        DDS_TopicSeq topics = DDS_SEQUENCE_INITIALIZER;
        std::set<std::string> names;
        EXPECT_EQ(DDS_DomainParticipant_get_topics(participant_, &topics), DDS_RETCODE_OK);
        for (DDS_Long i = 0; i < DDS_TopicSeq_get_length(&topics); ++i) {
            names.insert(DDS_TopicDescription_get_name(&(*DDS_TopicSeq_get_reference(&topics, i))->description));
        }
        DDS_TopicSeq_finalize(&topics);
        return names;
    }

    DDS_DataWriter *rowWriter()
    {
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        EXPECT_EQ(DDS_Publisher_get_default_datawriter_qos_w_topic_name(publisher_, &qos, "Rows"), DDS_RETCODE_OK);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        DDS_DataWriter *made = DDS_Publisher_create_datawriter(publisher_, rows_, &qos, nullptr, 0);
        DDS_DataWriterQos_finalize(&qos);
        return made;
    }
    DDS_DataReader *rowReader(DDS_TopicDescription *description)
    {
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        EXPECT_EQ(DDS_Subscriber_get_default_datareader_qos_w_topic_name(subscriber_, &qos, "Rows"), DDS_RETCODE_OK);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        DDS_DataReader *made = DDS_Subscriber_create_datareader(subscriber_, description, &qos, nullptr, 0);
        DDS_DataReaderQos_finalize(&qos);
        return made;
    }
    /* Writes one row of each id given, its seq the round. */
    bool writeRows(DDS_DataWriter *writer, const std::vector<int32_t> &ids, int32_t round)
    {
        bool written = true;
        for (const int32_t id : ids) {
            KeyedSample sample(keyed_.type);
            DDS_WriteParams_t params;
            DDS_WriteParams_t_initialize(&params);
            written = written && sample.set(id, round, "r" + std::to_string(round)) &&
                      DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, &sample.data, &params) ==
                          DDS_RETCODE_OK;
            DDS_WriteParams_t_finalize(&params);
        }
        return written;
    }
    /* Takes what the reader holds: the ids of the valid samples, in the order taken. */
    static std::vector<int32_t> takeIds(DDS_DataReader *reader)
    {
        std::vector<int32_t> ids;
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
        void **received = nullptr;
        DDS_Long count = 0;
        const DDS_ReturnCode_t rc = DDS_DataReader_read_or_take_untypedI(
            reader, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr, sizeof(DDS_DynamicData), -1,
            DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_BOOLEAN_TRUE);
        if (rc != DDS_RETCODE_OK) {
            EXPECT_EQ(rc, DDS_RETCODE_NO_DATA);
            return ids;
        }
        for (DDS_Long i = 0; i < count; ++i) {
            int32_t id = -1;
            int32_t seq = -1;
            std::string text;
            if (DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data && readKeyed(received[i], &id, &seq, &text)) {
                ids.push_back(id);
            }
        }
        DDS_DataReader_return_loan_untypedI(reader, received, count, &infos);
        return ids;
    }
    /* Takes until `expected` samples came or ten seconds went by. */
    static std::vector<int32_t> takeIdsUntil(DDS_DataReader *reader, size_t expected)
    {
        std::vector<int32_t> ids;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (ids.size() < expected && std::chrono::steady_clock::now() < deadline) {
            const std::vector<int32_t> more = takeIds(reader);
            ids.insert(ids.end(), more.begin(), more.end());
            if (ids.size() < expected) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        return ids;
    }
    /*
     * Whether the reader gets, of the ids 0..9 written, exactly those above `above`: rows of id 9 are written
     * first until one arrives (the writer and reader matched), and whatever came of them is taken away.
     */
    bool filtersAbove(DDS_DataWriter *writer, DDS_DataReader *reader, int32_t above, int32_t round)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        bool arrived = false;
        while (!arrived && std::chrono::steady_clock::now() < deadline) {
            if (!writeRows(writer, {9}, -1)) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            arrived = !takeIds(reader).empty();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        takeIds(reader);
        if (!arrived) {
            return false;
        }
        if (!writeRows(writer, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, round)) {
            return false;
        }
        std::vector<int32_t> expected;
        for (int32_t id = above + 1; id <= 9; ++id) {
            expected.push_back(id);
        }
        std::vector<int32_t> got = takeIdsUntil(reader, expected.size());
        /* A sample that should have been filtered out comes no later than those written after it. */
        const std::vector<int32_t> late = takeIds(reader);
        got.insert(got.end(), late.begin(), late.end());
        return got == expected;
    }

    DDS_ContentFilteredTopic *createFiltered(const char *name, const OwnedStrings &parameters)
    {
        return DDS_DomainParticipant_create_contentfilteredtopic_with_filter(participant_, name, rows_, kFilter,
                                                                             &parameters.sequence, "DDSSQL");
    }

    /*
     * Sweeps make, at every allocation from 1 by step (with exhaustion, that allocation and every later one fail):
     * each attempt either makes a whole result, which destroy deletes (expected to succeed), or reports failure;
     * after each attempt `intact` checks the participant holds what it held before. Then make unarmed succeeds.
     * Gives the number of attempts whose failure was reached.
     */
    uint64_t sweep(
        const std::function<void *()> &make, const std::function<DDS_ReturnCode_t(void *)> &destroy, bool exhaustion,
        uint64_t step = 1, const std::function<void(uint64_t)> &intact = [](uint64_t) {})
    {
        const uint64_t reached = FailingHeap_sweep(
            [&](uint64_t k) {
                void *made;
                bool fired;
                {
                    FailingHeapScope scope(k, exhaustion);
                    made = make();
                    fired = scope.end();
                }
                EXPECT_TRUE(made != nullptr || fired) << "failure reported with no allocation failed, k " << k;
                if (made != nullptr) {
                    EXPECT_EQ(destroy(made), DDS_RETCODE_OK) << "k " << k;
                }
                intact(k);
                return fired && !HasFailure();
            },
            step);
        void *again = make();
        EXPECT_NE(again, nullptr) << "after " << reached << " failures";
        if (again != nullptr) {
            EXPECT_EQ(destroy(again), DDS_RETCODE_OK);
        }
        return DdsParticipantOperations_note(reached);
    }

    /*
     * Sweeps the deletion of what make gives (unarmed): a deletion that fails leaves it whole (`serves` tells)
     * and an unarmed deletion then removes it. Gives the number of attempts whose failure was reached.
     */
    uint64_t sweepDeletion(const std::function<void *()> &make, const std::function<DDS_ReturnCode_t(void *)> &destroy,
                           const std::function<bool(void *)> &serves, bool exhaustion)
    {
        return DdsParticipantOperations_note(FailingHeap_sweep([&](uint64_t k) {
            void *made = make();
            EXPECT_NE(made, nullptr) << "k " << k;
            if (made == nullptr) {
                return false;
            }
            DDS_ReturnCode_t result;
            bool fired;
            {
                FailingHeapScope scope(k, exhaustion);
                result = destroy(made);
                fired = scope.end();
            }
            EXPECT_TRUE(result == DDS_RETCODE_OK || fired) << "failure reported with no allocation failed, k " << k;
            if (result != DDS_RETCODE_OK) {
                EXPECT_TRUE(serves(made)) << "what a failed deletion left does not serve, k " << k;
                EXPECT_EQ(destroy(made), DDS_RETCODE_OK) << "k " << k;
            }
            return fired && !HasFailure();
        }));
    }

    DDS_DomainParticipantFactory *factory_ = nullptr;
    DDS_DomainParticipant *participant_ = nullptr;
    KeyedXmlType keyed_;
    DDS_Topic *notes_ = nullptr;
    DDS_Topic *rows_ = nullptr;
    DDS_Publisher *publisher_ = nullptr;
    DDS_Subscriber *subscriber_ = nullptr;
};

const bool kExhaustion[] = {false, true};

/* A type registered under a new name each attempt: a failed registration leaves the name free to register. */
TEST_F(DdsParticipantOperations, TypeRegistrationFailsCleanly)
{
    struct Kind {
        const char *name;
        std::function<DDS_ReturnCode_t(DDS_DomainParticipant *, const char *)> registerType;
    };
    const Kind kinds[] = {
        {"string",
         [](DDS_DomainParticipant *p, const char *name) { return DDS_StringTypeSupport_register_type(p, name); }},
        {"keyed", [this](DDS_DomainParticipant *p, const char *name) { return keyed_.registerWith(p, name); }},
    };
    int serial = 0;
    for (const Kind &kind : kinds) {
        for (const bool exhaustion : kExhaustion) {
            SCOPED_TRACE(std::string(kind.name) + (exhaustion ? ", exhaustion" : ", one failure"));
            const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
                const std::string name = std::string(kind.name) + std::to_string(++serial);
                DDS_ReturnCode_t result;
                bool fired;
                {
                    FailingHeapScope scope(k, exhaustion);
                    result = kind.registerType(participant_, name.c_str());
                    fired = scope.end();
                }
                EXPECT_TRUE(result == DDS_RETCODE_OK || fired) << "k " << k;
                if (result != DDS_RETCODE_OK) {
                    EXPECT_FALSE(DDS_DomainParticipant_is_type_registeredI(participant_, name.c_str())) << "k " << k;
                    EXPECT_EQ(kind.registerType(participant_, name.c_str()), DDS_RETCODE_OK) << "k " << k;
                }
                DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant_, ("T" + name).c_str(), name.c_str(),
                                                                      &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
                EXPECT_NE(topic, nullptr) << "k " << k;
                EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant_, topic), DDS_RETCODE_OK);
                return fired && !HasFailure();
            });
            EXPECT_GT(DdsParticipantOperations_note(reached), 0u);
        }
    }
}

/* Topics of either type made and deleted: the participant lists what it listed before, whatever failed. */
TEST_F(DdsParticipantOperations, TopicCreationAndDeletionFailCleanly)
{
    const std::set<std::string> before = topicNames();
    /* Topic data, so that the QoS the topic keeps is copied. */
    DDS_TopicQos qos;
    DDS_TopicQos_initialize(&qos);
    ASSERT_EQ(DDS_DomainParticipant_get_default_topic_qos_w_topic_name(participant_, &qos, "Swept"), DDS_RETCODE_OK);
    const DDS_Octet data[] = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    ASSERT_TRUE(DDS_OctetSeq_from_array(&qos.topic_data.value, data, (DDS_Long)sizeof(data)));
    for (const char *type : {"Text", "Keyed"}) {
        for (const bool exhaustion : kExhaustion) {
            SCOPED_TRACE(std::string(type) + (exhaustion ? ", exhaustion" : ", one failure"));
            auto make = [&] {
                return (void *)DDS_DomainParticipant_create_topic(participant_, "Swept", type, &qos, nullptr, 0);
            };
            auto destroy = [&](void *made) {
                return DDS_DomainParticipant_delete_topic(participant_, (DDS_Topic *)made);
            };
            EXPECT_GT(
                sweep(make, destroy, exhaustion, 1, [&](uint64_t k) { EXPECT_EQ(topicNames(), before) << "k " << k; }),
                0u);
            sweepDeletion(
                make, destroy,
                [&](void *made) {
                    DDS_TopicQos kept;
                    DDS_TopicQos_initialize(&kept);
                    const bool whole =
                        topicNames().count("Swept") == 1 &&
                        DDS_Topic_get_qosI((DDS_Topic *)made, &kept, DDS_BOOLEAN_TRUE) == DDS_RETCODE_OK &&
                        DDS_TopicQos_equals(&kept, &qos);
                    DDS_TopicQos_finalize(&kept);
                    return whole;
                },
                exhaustion);
            EXPECT_EQ(topicNames(), before);
        }
    }
    DDS_TopicQos_finalize(&qos);
}

/* A content-filtered topic with parameters made and deleted; then one made unarmed filters a reader's samples. */
TEST_F(DdsParticipantOperations, ContentFilteredTopicFailsCleanly)
{
    const OwnedStrings five({"5"});
    for (const bool exhaustion : kExhaustion) {
        SCOPED_TRACE(exhaustion ? "exhaustion" : "one failure");
        auto make = [&] { return (void *)createFiltered("Above", five); };
        auto destroy = [&](void *made) {
            return DDS_DomainParticipant_delete_contentfilteredtopic(participant_, (DDS_ContentFilteredTopic *)made);
        };
        EXPECT_GT(sweep(make, destroy, exhaustion), 0u);
        sweepDeletion(
            make, destroy,
            [&](void *made) {
                return DDS_ContentFilteredTopic_get_related_topic((DDS_ContentFilteredTopic *)made) == rows_;
            },
            exhaustion);
    }
    DDS_ContentFilteredTopic *filtered = createFiltered("Above", five);
    ASSERT_NE(filtered, nullptr);
    DDS_DataWriter *writer = rowWriter();
    DDS_DataReader *reader = rowReader(&filtered->description);
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(filtersAbove(writer, reader, 5, 0));
    /* In use by a reader, it is not deleted. */
    EXPECT_EQ(DDS_DomainParticipant_delete_contentfilteredtopic(participant_, filtered),
              DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber_, reader), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher_, writer), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_contentfilteredtopic(participant_, filtered), DDS_RETCODE_OK);
}

/* The number of writers a publisher and of readers a subscriber lists. */
DDS_Long writerCount(DDS_Publisher *publisher)
{
    DDS_DataWriterSeq writers = DDS_SEQUENCE_INITIALIZER;
    EXPECT_EQ(DDS_Publisher_get_all_datawriters(publisher, &writers), DDS_RETCODE_OK);
    const DDS_Long count = DDS_DataWriterSeq_get_length(&writers);
    DDS_DataWriterSeq_finalize(&writers);
    return count;
}
DDS_Long readerCount(DDS_Subscriber *subscriber)
{
    DDS_DataReaderSeq readers = DDS_SEQUENCE_INITIALIZER;
    EXPECT_EQ(DDS_Subscriber_get_all_datareaders(subscriber, &readers), DDS_RETCODE_OK);
    const DDS_Long count = DDS_DataReaderSeq_get_length(&readers);
    DDS_DataReaderSeq_finalize(&readers);
    return count;
}

/*
 * A reader made on a content-filtered topic: whatever failed, the filtered topic is left with no reader, and it
 * serves a reader made next, which gets only what passes the filter. Swept at every allocation (some thousand,
 * a few seconds): the filter's association makes its cursors on the first reader only, a stride passes over them.
 */
TEST_F(DdsParticipantOperations, FilteredReaderFailsCleanly)
{
    const OwnedStrings six({"6"});
    DDS_ContentFilteredTopic *filtered = createFiltered("Above", six);
    ASSERT_NE(filtered, nullptr);
    DDS_DataWriter *writer = rowWriter();
    ASSERT_NE(writer, nullptr);
    /* With no reader left on it, the filtered topic deletes; it is made again for the next attempt. */
    auto readerless = [&](uint64_t k) {
        if (DDS_DomainParticipant_delete_contentfilteredtopic(participant_, filtered) != DDS_RETCODE_OK) {
            ADD_FAILURE() << "a reader that failed to be made still holds the filtered topic, k " << k;
            return;
        }
        filtered = createFiltered("Above", six);
        ASSERT_NE(filtered, nullptr);
    };
    int32_t round = 0;
    for (const bool exhaustion : kExhaustion) {
        SCOPED_TRACE(exhaustion ? "exhaustion" : "one failure");
        ASSERT_NE(filtered, nullptr);
        EXPECT_GT(
            sweep([&] { return (void *)rowReader(&filtered->description); },
                  [&](void *made) { return DDS_Subscriber_delete_datareader(subscriber_, (DDS_DataReader *)made); },
                  exhaustion, 1, readerless),
            100u);
        DDS_DataReader *reader = rowReader(&filtered->description);
        ASSERT_NE(reader, nullptr);
        EXPECT_TRUE(filtersAbove(writer, reader, 6, ++round));
        EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber_, reader), DDS_RETCODE_OK);
    }
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher_, writer), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_contentfilteredtopic(participant_, filtered), DDS_RETCODE_OK);
}

/*
 * The contained entities of a publisher (writers of both topics) and of a subscriber (readers of both topics and
 * of a content-filtered one), deleted with the kth allocation failing: either all go, or a failure leaves what
 * remains listed and working; a second, unarmed call then deletes the rest, and the groups delete cleanly.
 */
TEST_F(DdsParticipantOperations, ContainedEntitiesDeletionFailsCleanly)
{
    DDS_ContentFilteredTopic *filtered = createFiltered("Above", OwnedStrings({"4"}));
    ASSERT_NE(filtered, nullptr);
    uint64_t reachedAll = 0;
    for (const bool exhaustion : kExhaustion) {
        SCOPED_TRACE(exhaustion ? "exhaustion" : "one failure");
        const uint64_t reached = FailingHeap_sweep(
            [&](uint64_t k) {
                DDS_DataWriter *rows = rowWriter();
                DDS_DataWriter *notes =
                    DDS_Publisher_create_datawriter(publisher_, notes_, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
                DDS_DataReader *plain = rowReader(&rows_->description);
                DDS_DataReader *above = rowReader(&filtered->description);
                DDS_DataReader *text = DDS_Subscriber_create_datareader(subscriber_, &notes_->description,
                                                                        &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
                EXPECT_TRUE(rows != nullptr && notes != nullptr && plain != nullptr && above != nullptr &&
                            text != nullptr);
                DDS_ReturnCode_t writersGone;
                DDS_ReturnCode_t readersGone;
                bool fired;
                {
                    FailingHeapScope scope(k, exhaustion);
                    writersGone = DDS_Publisher_delete_contained_entities(publisher_);
                    readersGone = DDS_Subscriber_delete_contained_entities(subscriber_);
                    fired = scope.end();
                }
                EXPECT_TRUE((writersGone == DDS_RETCODE_OK && readersGone == DDS_RETCODE_OK) || fired) << "k " << k;
                if (writersGone == DDS_RETCODE_OK) {
                    EXPECT_EQ(writerCount(publisher_), 0) << "k " << k;
                }
                if (readersGone == DDS_RETCODE_OK) {
                    EXPECT_EQ(readerCount(subscriber_), 0) << "k " << k;
                }
                /* What is left still writes and reads: a reader of the filtered topic left gets what passes. */
                DDS_DataReaderSeq readers = DDS_SEQUENCE_INITIALIZER;
                DDS_DataWriterSeq writers = DDS_SEQUENCE_INITIALIZER;
                EXPECT_EQ(DDS_Subscriber_get_all_datareaders(subscriber_, &readers), DDS_RETCODE_OK);
                EXPECT_EQ(DDS_Publisher_get_all_datawriters(publisher_, &writers), DDS_RETCODE_OK);
                bool rowsLeft = false;
                bool aboveLeft = false;
                for (DDS_Long i = 0; i < DDS_DataWriterSeq_get_length(&writers); ++i) {
                    rowsLeft = rowsLeft || *DDS_DataWriterSeq_get_reference(&writers, i) == rows;
                }
                for (DDS_Long i = 0; i < DDS_DataReaderSeq_get_length(&readers); ++i) {
                    aboveLeft = aboveLeft || *DDS_DataReaderSeq_get_reference(&readers, i) == above;
                }
                DDS_DataReaderSeq_finalize(&readers);
                DDS_DataWriterSeq_finalize(&writers);
                if (rowsLeft && aboveLeft) {
                    EXPECT_TRUE(filtersAbove(rows, above, 4, (int32_t)k)) << "k " << k;
                } else if (rowsLeft) {
                    EXPECT_TRUE(writeRows(rows, {1, 2}, (int32_t)k)) << "k " << k;
                }
                EXPECT_EQ(DDS_Publisher_delete_contained_entities(publisher_), DDS_RETCODE_OK) << "k " << k;
                EXPECT_EQ(DDS_Subscriber_delete_contained_entities(subscriber_), DDS_RETCODE_OK) << "k " << k;
                EXPECT_EQ(writerCount(publisher_), 0);
                EXPECT_EQ(readerCount(subscriber_), 0);
                return fired && !HasFailure();
            },
            1);
        /* Past the pools' first growth, the deletions allocate little or nothing. */
        reachedAll += DdsParticipantOperations_note(reached);
    }
    EXPECT_GT(reachedAll, 0u);
    EXPECT_EQ(DDS_DomainParticipant_delete_contentfilteredtopic(participant_, filtered), DDS_RETCODE_OK);
}

/* A default group QoS with partitions and group data: a failed set keeps the old default, a set one is in force. */
TEST_F(DdsParticipantOperations, DefaultGroupQosSetFailsCleanly)
{
    const DDS_Octet data[] = {1, 2, 3, 4, 5, 6, 7, 8};
    int serial = 0;
    /* One sweep of a group kind's default: the QoS records differ in type only, not in the members set. */
    auto sweepDefault = [&](auto initial, auto get, auto set, auto copy, auto equals, auto finalize, bool exhaustion) {
        return FailingHeap_sweep([&](uint64_t k) {
            auto before = initial;
            auto wanted = initial;
            auto after = initial;
            EXPECT_EQ(get(participant_, &before), DDS_RETCODE_OK);
            EXPECT_EQ(copy(&wanted, &before), DDS_RETCODE_OK);
            ++serial;
            EXPECT_TRUE(DDS_StringSeq_set_length(&wanted.partition.name, 2));
            for (DDS_Long i = 0; i < 2; ++i) {
                char **name = DDS_StringSeq_get_reference(&wanted.partition.name, i);
                DDS_String_free(*name);
                *name = DDS_String_dup((i == 0 ? "east" + std::to_string(serial) : std::string("west")).c_str());
            }
            EXPECT_TRUE(DDS_OctetSeq_from_array(&wanted.group_data.value, data, (DDS_Long)sizeof(data)));
            *DDS_OctetSeq_get_reference(&wanted.group_data.value, 0) = (DDS_Octet)serial;
            DDS_ReturnCode_t result;
            bool fired;
            {
                FailingHeapScope scope(k, exhaustion);
                result = set(participant_, &wanted);
                fired = scope.end();
            }
            EXPECT_TRUE(result == DDS_RETCODE_OK || fired) << "k " << k;
            EXPECT_EQ(get(participant_, &after), DDS_RETCODE_OK) << "k " << k;
            EXPECT_TRUE(equals(&after, result == DDS_RETCODE_OK ? &wanted : &before)) << "k " << k;
            finalize(&before);
            finalize(&wanted);
            finalize(&after);
            return fired && !HasFailure();
        });
    };
    for (const bool exhaustion : kExhaustion) {
        SCOPED_TRACE(exhaustion ? "exhaustion" : "one failure");
        EXPECT_GT(DdsParticipantOperations_note(sweepDefault(
                      DDS_PublisherQos(DDS_PublisherQos_INITIALIZER), DDS_DomainParticipant_get_default_publisher_qos,
                      DDS_DomainParticipant_set_default_publisher_qos, DDS_PublisherQos_copy, DDS_PublisherQos_equals,
                      DDS_PublisherQos_finalize, exhaustion)),
                  0u);
        EXPECT_GT(DdsParticipantOperations_note(sweepDefault(DDS_SubscriberQos(DDS_SubscriberQos_INITIALIZER),
                                                             DDS_DomainParticipant_get_default_subscriber_qos,
                                                             DDS_DomainParticipant_set_default_subscriber_qos,
                                                             DDS_SubscriberQos_copy, DDS_SubscriberQos_equals,
                                                             DDS_SubscriberQos_finalize, exhaustion)),
                  0u);
    }
}

/* The QoS of the participant, a publisher, a subscriber and a topic read back: whole, or a failure reported. */
TEST_F(DdsParticipantOperations, QosReadFailsCleanly)
{
    struct Reader {
        const char *name;
        std::function<bool(uint64_t k, bool exhaustion)> attempt;
        bool allocates;
    };
    /* Reads once unarmed and once armed: an armed read that succeeds gives what the unarmed one gave. */
    auto attemptOf = [](auto initialize, auto read, auto equals, auto finalize) {
        return [=](uint64_t k, bool exhaustion) {
            decltype(initialize()) expected = initialize();
            decltype(initialize()) got = initialize();
            EXPECT_EQ(read(&expected), DDS_RETCODE_OK);
            DDS_ReturnCode_t result;
            bool fired;
            {
                FailingHeapScope scope(k, exhaustion);
                result = read(&got);
                fired = scope.end();
            }
            EXPECT_TRUE(result == DDS_RETCODE_OK || fired) << "k " << k;
            if (result == DDS_RETCODE_OK) {
                EXPECT_TRUE(equals(&got, &expected)) << "a read reported whole is not, k " << k;
            }
            finalize(&expected);
            finalize(&got);
            return fired;
        };
    };
    auto publisherRead = [&](DDS_Publisher *publisher) {
        return attemptOf([] { return DDS_PublisherQos(DDS_PublisherQos_INITIALIZER); },
                         [publisher](DDS_PublisherQos *qos) { return DDS_Publisher_get_qos(publisher, qos); },
                         [](DDS_PublisherQos *a, DDS_PublisherQos *b) { return DDS_PublisherQos_equals(a, b) != 0; },
                         [](DDS_PublisherQos *qos) { DDS_PublisherQos_finalize(qos); });
    };
    auto subscriberRead = [&](DDS_Subscriber *subscriber) {
        return attemptOf([] { return DDS_SubscriberQos(DDS_SubscriberQos_INITIALIZER); },
                         [subscriber](DDS_SubscriberQos *qos) { return DDS_Subscriber_get_qos(subscriber, qos); },
                         [](DDS_SubscriberQos *a, DDS_SubscriberQos *b) { return DDS_SubscriberQos_equals(a, b) != 0; },
                         [](DDS_SubscriberQos *qos) { DDS_SubscriberQos_finalize(qos); });
    };
    /* Groups with names, whose reads copy the names. */
    DDS_PublisherQos namedPublisherQos = DDS_PublisherQos_INITIALIZER;
    DDS_SubscriberQos namedSubscriberQos = DDS_SubscriberQos_INITIALIZER;
    ASSERT_EQ(DDS_DomainParticipant_get_default_publisher_qos(participant_, &namedPublisherQos), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DomainParticipant_get_default_subscriber_qos(participant_, &namedSubscriberQos), DDS_RETCODE_OK);
    namedPublisherQos.publisher_name.name = DDS_String_dup("Named publisher");
    namedPublisherQos.publisher_name.role_name = DDS_String_dup("writers");
    namedSubscriberQos.subscriber_name.name = DDS_String_dup("Named subscriber");
    namedSubscriberQos.subscriber_name.role_name = DDS_String_dup("readers");
    DDS_Publisher *namedPublisher =
        DDS_DomainParticipant_create_publisher(participant_, &namedPublisherQos, nullptr, 0);
    DDS_Subscriber *namedSubscriber =
        DDS_DomainParticipant_create_subscriber(participant_, &namedSubscriberQos, nullptr, 0);
    DDS_PublisherQos_finalize(&namedPublisherQos);
    DDS_SubscriberQos_finalize(&namedSubscriberQos);
    ASSERT_NE(namedPublisher, nullptr);
    ASSERT_NE(namedSubscriber, nullptr);
    const Reader readers[] = {
        {"participant",
         attemptOf(
             [] {
                 DDS_DomainParticipantQos qos;
                 DDS_DomainParticipantQos_initialize(&qos);
                 return qos;
             },
             [this](DDS_DomainParticipantQos *qos) { return DDS_DomainParticipant_get_qos(participant_, qos); },
             [](DDS_DomainParticipantQos *a, DDS_DomainParticipantQos *b) {
                 return DDS_DomainParticipantQos_equals(a, b) != 0;
             },
             [](DDS_DomainParticipantQos *qos) { DDS_DomainParticipantQos_finalize(qos); }),
         true},
        {"publisher", publisherRead(publisher_), false},
        {"subscriber", subscriberRead(subscriber_), false},
        {"named publisher", publisherRead(namedPublisher), true},
        {"named subscriber", subscriberRead(namedSubscriber), true},
        {"topic",
         attemptOf(
             [] {
                 DDS_TopicQos qos;
                 DDS_TopicQos_initialize(&qos);
                 return qos;
             },
             [this](DDS_TopicQos *qos) { return DDS_Topic_get_qosI(rows_, qos, DDS_BOOLEAN_TRUE); },
             [](DDS_TopicQos *a, DDS_TopicQos *b) { return DDS_TopicQos_equals(a, b) != 0; },
             [](DDS_TopicQos *qos) { DDS_TopicQos_finalize(qos); }),
         false},
    };
    for (const Reader &reader : readers) {
        for (const bool exhaustion : kExhaustion) {
            SCOPED_TRACE(std::string(reader.name) + (exhaustion ? ", exhaustion" : ", one failure"));
            const uint64_t reached =
                FailingHeap_sweep([&](uint64_t k) { return reader.attempt(k, exhaustion) && !HasFailure(); });
            if (reader.allocates) {
                EXPECT_GT(DdsParticipantOperations_note(reached), 0u);
            }
        }
    }
    EXPECT_EQ(DDS_DomainParticipant_delete_publisher(participant_, namedPublisher), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participant_, namedSubscriber), DDS_RETCODE_OK);
}

/*
 * The groups a participant makes on first use: a failed attempt leaves no group in its slot, and the next call
 * makes one; a group made is the one every later call gives, until it is deleted (its slot emptied with it).
 * The builtin publisher is not among them: the participant makes it as it is made.
 */
TEST_F(DdsParticipantOperations, GroupsMadeOnFirstUseFailCleanly)
{
    struct Lazy {
        const char *name;
        std::function<void *(DDS_DomainParticipant *)> get;
        std::function<void *(DDS_DomainParticipant *)> held;
        std::function<DDS_ReturnCode_t(DDS_DomainParticipant *, void *)> remove;
    };
    const Lazy lazies[] = {
        {"implicit publisher",
         [](DDS_DomainParticipant *p) { return (void *)DDS_DomainParticipant_get_implicit_publisher(p); },
         [](DDS_DomainParticipant *p) {
             return (void *)DDS_DomainParticipant_get_implicit_publisherI(p, nullptr, nullptr, DDS_BOOLEAN_FALSE);
         },
         [](DDS_DomainParticipant *p, void *made) {
             return DDS_DomainParticipant_delete_publisher(p, (DDS_Publisher *)made);
         }},
        {"implicit subscriber",
         [](DDS_DomainParticipant *p) { return (void *)DDS_DomainParticipant_get_implicit_subscriber(p); },
         [](DDS_DomainParticipant *p) {
             return (void *)DDS_DomainParticipant_get_implicit_subscriberI(p, nullptr, nullptr, DDS_BOOLEAN_FALSE);
         },
         [](DDS_DomainParticipant *p, void *made) {
             return DDS_DomainParticipant_delete_subscriber(p, (DDS_Subscriber *)made);
         }},
    };
    for (const Lazy &lazy : lazies) {
        for (const bool exhaustion : kExhaustion) {
            SCOPED_TRACE(std::string(lazy.name) + (exhaustion ? ", exhaustion" : ", one failure"));
            const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
                void *made;
                bool fired;
                {
                    FailingHeapScope scope(k, exhaustion);
                    made = lazy.get(participant_);
                    fired = scope.end();
                }
                EXPECT_TRUE(made != nullptr || fired) << "k " << k;
                EXPECT_EQ(lazy.held(participant_), made) << "k " << k;
                if (made == nullptr) {
                    made = lazy.get(participant_);
                    EXPECT_NE(made, nullptr) << "k " << k;
                }
                EXPECT_EQ(lazy.get(participant_), made) << "k " << k;
                EXPECT_EQ(lazy.remove(participant_, made), DDS_RETCODE_OK) << "k " << k;
                EXPECT_EQ(lazy.held(participant_), nullptr) << "k " << k;
                return fired && !HasFailure();
            });
            EXPECT_GT(DdsParticipantOperations_note(reached), 0u);
        }
    }
}

} // namespace
