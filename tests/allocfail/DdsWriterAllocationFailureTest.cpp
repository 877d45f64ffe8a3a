#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/Entity.h"
#include "dds/domain/LoopbackParticipant.h"
#include "dds/domain/SampleInfo.h"
#include "log/Log.h"
#include "support/FailingHeap.h"
#include "support/KeyedXmlType.h"
#include "support/LoanedSamples.h"
#include "support/MatchedCounts.h"
#include "support/TempPath.h"
#include "support/TestDomain.h"

namespace {

/* Tells how many allocations a sweep reached, in a full run. */
void DdsWriterAllocationFailure_note(const std::string &what, uint64_t reached)
{
    if (getenv("QEL_ALLOCFAIL_FULL") != nullptr) {
        printf("%s: %llu failures reached\n", what.c_str(), (unsigned long long)reached);
    }
}

int DdsWriterAllocationFailure_dropLine(const char *)
{
    return 0;
}

/* A writer QoS the sweeps take. */
struct WriterQosCase {
    const char *name;
    bool reliableKeepAll;
};
const WriterQosCase kWriterQosCases[] = {{"default QoS", false}, {"reliable keep-all", true}};

/* What a reader got: a sample (valid) with its id (0 when keyless), seq and text, or a change of its instance. */
struct Got {
    bool valid;
    int32_t id;
    int32_t seq;
    std::string text;
    DDS_Long instanceState;
    DDS_Time_t sourceTimestamp;
    DDS_InstanceHandle_t handle;
};

/*
 * One participant on loopback, made unarmed, with the built-in string type and a keyed type, a topic of each, a
 * publisher and a subscriber. Samples carry a seq: a string sample is "s<seq>"; a keyed one has its id, the seq and
 * the text "t<seq>".
 */
class DdsWriterAllocationFailure : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        const int domain = TestDomain_for("DdsWriterAllocationFailure");
        ASSERT_GE(domain, 0) << "no test domain left";
        participant_ = LoopbackParticipant_create(factory_, domain, {});
        ASSERT_NE(participant_, nullptr);
        ASSERT_EQ(DDS_StringTypeSupport_register_type(participant_, "Text"), DDS_RETCODE_OK);
        ASSERT_TRUE(keyedType_.load(testTempPath("writer-allocation-keyed.xml")));
        ASSERT_EQ(keyedType_.registerWith(participant_, "Keyed"), DDS_RETCODE_OK);
        topics_[0] =
            DDS_DomainParticipant_create_topic(participant_, "Notes", "Text", &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(topics_[0], nullptr);
        topics_[1] =
            DDS_DomainParticipant_create_topic(participant_, "Rows", "Keyed", &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(topics_[1], nullptr);
        publisher_ = DDS_DomainParticipant_create_publisher(participant_, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(publisher_, nullptr);
        subscriber_ = DDS_DomainParticipant_create_subscriber(participant_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(subscriber_, nullptr);
        QELLog_setPrintFunction(DdsWriterAllocationFailure_dropLine);
    }
    void TearDown() override
    {
        QELLog_setPrintFunction(QELLog_getDefaultPrintFunction());
        if (participant_ != nullptr) {
            LoopbackParticipant_deleteGroups(participant_, publisher_, subscriber_);
            for (DDS_Topic *topic : topics_) {
                if (topic != nullptr) {
                    EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant_, topic), DDS_RETCODE_OK);
                }
            }
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant_), DDS_RETCODE_OK);
        }
        keyedType_.release();
    }

    DDS_DataWriter *makeWriter(bool keyed, bool reliableKeepAll)
    {
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        DDS_Publisher_get_default_datawriter_qos_w_topic_name(publisher_, &qos, keyed ? "Rows" : "Notes");
        if (reliableKeepAll) {
            qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
            qos.reliability.max_blocking_time = {10, 0};
            qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        }
        DDS_DataWriterListener listener = {};
        listener.listener_data = &matched_;
        listener.on_publication_matched = MatchedCounts_onPublicationMatched;
        DDS_DataWriter *made = DDS_Publisher_create_datawriter(publisher_, topics_[keyed ? 1 : 0], &qos, &listener,
                                                               DDS_PUBLICATION_MATCHED_STATUS);
        DDS_DataWriterQos_finalize(&qos);
        return made;
    }
    /* A reliable keep-all reader: it matches either writer QoS and keeps whatever reaches it. */
    DDS_DataReader *makeReader(bool keyed)
    {
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        DDS_Subscriber_get_default_datareader_qos_w_topic_name(subscriber_, &qos, keyed ? "Rows" : "Notes");
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        DDS_DataReaderListener listener = {};
        listener.listener_data = &matched_;
        listener.on_subscription_matched = MatchedCounts_onSubscriptionMatched;
        DDS_DataReader *made = DDS_Subscriber_create_datareader(subscriber_, &topics_[keyed ? 1 : 0]->description, &qos,
                                                                &listener, DDS_SUBSCRIPTION_MATCHED_STATUS);
        DDS_DataReaderQos_finalize(&qos);
        return made;
    }

    static bool eventually(const std::function<bool()> &condition)
    {
        const double until = TestClock_seconds() + 20.0;
        while (!condition() && TestClock_seconds() < until) {
            usleep(1000);
        }
        return condition();
    }

    size_t writerCount()
    {
        DDS_DataWriterSeq writers = DDS_SEQUENCE_INITIALIZER;
        EXPECT_EQ(DDS_Publisher_get_all_datawriters(publisher_, &writers), DDS_RETCODE_OK);
        const size_t count = (size_t)DDS_DataWriterSeq_get_length(&writers);
        DDS_DataWriterSeq_finalize(&writers);
        return count;
    }

    /* Everything the reader holds, taken. */
    bool take(DDS_DataReader *reader, bool keyed, std::vector<Got> *got)
    {
        bool ok = true;
        const auto each = [&](const void *sample, const DDS_SampleInfo &info) {
            Got g = {info.valid_data != 0, 0, -1, "", info.instance_state, info.source_timestamp, info.instance_handle};
            if (g.valid && keyed) {
                ok = readKeyed(sample, &g.id, &g.seq, &g.text) && ok;
            } else if (g.valid) {
                g.text = *static_cast<char *const *>(sample);
                g.seq = atoi(g.text.c_str() + 1);
            }
            got->push_back(g);
        };
        if (keyed) {
            LoanedSamples_readOrTake<DDS_DynamicData>(reader, true, each);
        } else {
            LoanedSamples_readOrTake<char *>(reader, true, each);
        }
        return ok;
    }
    /* Takes until a sample of the seq arrived or the bounded wait went by; what was taken, in order. */
    std::vector<Got> takeThrough(DDS_DataReader *reader, bool keyed, int32_t seq)
    {
        std::vector<Got> got;
        const auto arrived = [&] {
            if (!got.empty() && got.back().valid && got.back().seq == seq) {
                return true;
            }
            EXPECT_TRUE(take(reader, keyed, &got));
            return !got.empty() && got.back().valid && got.back().seq == seq;
        };
        eventually(arrived);
        return got;
    }

    /*
     * The writer matches the reader, which receives the one sample of the seq it writes and no other sample. The
     * changes of instance state that the writers deleted before left behind are passed over.
     */
    bool delivers(DDS_DataWriter *writer, DDS_DataReader *reader, bool keyed, int32_t seq)
    {
        if (!eventually([&] { return matched_.both(1); })) {
            ADD_FAILURE() << "matched: writer " << matched_.writer << ", reader " << matched_.reader;
            return false;
        }
        const DDS_ReturnCode_t written = write(writer, keyed, 7, seq);
        if (written != DDS_RETCODE_OK) {
            ADD_FAILURE() << "write gave " << written;
            return false;
        }
        std::vector<Got> got = takeThrough(reader, keyed, seq);
        got.erase(std::remove_if(got.begin(), got.end(), [](const Got &g) { return !g.valid; }), got.end());
        const std::string text = (keyed ? "t" : "s") + std::to_string(seq);
        if (got.size() == 1 && got[0].valid && got[0].text == text) {
            return true;
        }
        std::string seen;
        for (const Got &g : got) {
            seen += (g.valid ? " " + g.text : std::string(" (no data)"));
        }
        ADD_FAILURE() << "expected " << text << ", took" << seen;
        return false;
    }

    DDS_ReturnCode_t write(DDS_DataWriter *writer, bool keyed, int32_t id, int32_t seq)
    {
        KeyedSample keyedSample(keyedType_.type);
        const std::string text = (keyed ? "t" : "s") + std::to_string(seq);
        char *string = const_cast<char *>(text.c_str());
        if (keyed && !keyedSample.set(id, seq, text)) {
            return DDS_RETCODE_ERROR;
        }
        DDS_WriteParams_t params;
        DDS_WriteParams_t_initialize(&params);
        const void *sample = keyed ? (const void *)&keyedSample.data : (const void *)&string;
        const DDS_ReturnCode_t result =
            DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, sample, &params);
        DDS_WriteParams_t_finalize(&params);
        return result;
    }

    DDS_DomainParticipantFactory *factory_ = nullptr;
    DDS_DomainParticipant *participant_ = nullptr;
    KeyedXmlType keyedType_;
    DDS_Topic *topics_[2] = {nullptr, nullptr};
    DDS_Publisher *publisher_ = nullptr;
    DDS_Subscriber *subscriber_ = nullptr;
    MatchedCounts matched_;
};

/*
 * A writer of either type and QoS, matched with a reader of its topic as it is made: every attempt gives a whole,
 * enabled writer, which deletes cleanly, or null and no writer left in the publisher. Then an unarmed one matches
 * the reader, which receives from it.
 */
TEST_F(DdsWriterAllocationFailure, CreationGivesAWholeWriterOrNone)
{
    for (const bool keyed : {false, true}) {
        for (const WriterQosCase &qos : kWriterQosCases) {
            for (const bool exhaustion : {false, true}) {
                /* A reader of its own per case: what the writers deleted before left in it stays out of the count. */
                DDS_DataReader *reader = makeReader(keyed);
                ASSERT_NE(reader, nullptr);
                const std::string what = std::string(keyed ? "keyed, " : "keyless, ") + qos.name +
                                         (exhaustion ? ", exhaustion" : ", one failure");
                SCOPED_TRACE(what);
                const uint64_t reached = FailingHeap_sweep(
                    [&](uint64_t k) {
                        DDS_DataWriter *made;
                        bool fired;
                        matched_.writer = 0;
                        {
                            FailingHeapScope scope(k, exhaustion);
                            made = makeWriter(keyed, qos.reliableKeepAll);
                            fired = scope.end();
                        }
                        EXPECT_TRUE(made != nullptr || fired) << "failure reported with no allocation failed, k " << k;
                        if (made != nullptr) {
                            /* Made although an allocation failed: it must serve as any writer does. */
                            EXPECT_TRUE(DDS_Entity_is_enabledI(&made->entity)) << "k " << k;
                            EXPECT_TRUE(DDS_DataWriter_is_createdI(made)) << "k " << k;
                            EXPECT_TRUE(delivers(made, reader, keyed, (int32_t)k)) << "k " << k;
                            EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher_, made), DDS_RETCODE_OK) << "k " << k;
                            EXPECT_TRUE(eventually([&] { return matched_.reader == 0; })) << "k " << k;
                        }
                        EXPECT_EQ(writerCount(), 0u) << "k " << k;
                        return fired && !HasFailure();
                    },
                    1);
                DdsWriterAllocationFailure_note(what, reached);
                EXPECT_GT(reached, 5u);
                if (HasFailure()) {
                    return;
                }

                matched_.writer = 0;
                DDS_DataWriter *writer = makeWriter(keyed, qos.reliableKeepAll);
                ASSERT_NE(writer, nullptr);
                EXPECT_TRUE(delivers(writer, reader, keyed, 0));
                EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher_, writer), DDS_RETCODE_OK);
                EXPECT_TRUE(eventually([&] { return matched_.reader == 0; }));
                EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber_, reader), DDS_RETCODE_OK);
            }
        }
    }
}

} // namespace
