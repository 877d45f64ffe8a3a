#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/Entity.h"
#include "dds/domain/LoopbackParticipant.h"
#include "dds/domain/SampleInfo.h"
#include "log/Log.h"
#include "support/Eventually.h"
#include "support/FailingHeap.h"
#include "support/KeyedXmlType.h"
#include "support/LoanedSamples.h"
#include "support/MatchedCounts.h"
#include "support/SelfProcess.h"
#include "support/TempPath.h"
#include "support/TestDomain.h"

namespace {

/* The step of a long sweep: every allocation when QEL_ALLOCFAIL_FULL is set, the stride otherwise. */
uint64_t DdsWriterAllocationFailure_step(uint64_t stride)
{
    return getenv("QEL_ALLOCFAIL_FULL") != nullptr ? 1 : stride;
}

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

    DDS_DataWriter *makeWriter(bool keyed, bool reliableKeepAll, DDS_Publisher *publisher = nullptr,
                               bool asynchronous = false)
    {
        publisher = publisher != nullptr ? publisher : publisher_;
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        DDS_Publisher_get_default_datawriter_qos_w_topic_name(publisher, &qos, keyed ? "Rows" : "Notes");
        if (reliableKeepAll) {
            qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
            qos.reliability.max_blocking_time = {10, 0};
            qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        }
        if (asynchronous) {
            qos.publish_mode.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
        }
        DDS_DataWriterListener listener = {};
        listener.listener_data = &matched_;
        listener.on_publication_matched = MatchedCounts_onPublicationMatched;
        DDS_DataWriter *made = DDS_Publisher_create_datawriter(publisher, topics_[keyed ? 1 : 0], &qos, &listener,
                                                               DDS_PUBLICATION_MATCHED_STATUS);
        DDS_DataWriterQos_finalize(&qos);
        return made;
    }
    /* A reliable keep-all reader: it matches either writer QoS and keeps whatever reaches it. */
    DDS_DataReader *makeReader(bool keyed, DDS_Subscriber *subscriber = nullptr)
    {
        subscriber = subscriber != nullptr ? subscriber : subscriber_;
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        DDS_Subscriber_get_default_datareader_qos_w_topic_name(subscriber, &qos, keyed ? "Rows" : "Notes");
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        DDS_DataReaderListener listener = {};
        listener.listener_data = &matched_;
        listener.on_subscription_matched = MatchedCounts_onSubscriptionMatched;
        DDS_DataReader *made = DDS_Subscriber_create_datareader(subscriber, &topics_[keyed ? 1 : 0]->description, &qos,
                                                                &listener, DDS_SUBSCRIPTION_MATCHED_STATUS);
        DDS_DataReaderQos_finalize(&qos);
        return made;
    }

    static bool eventually(const std::function<bool()> &condition) { return Test_eventually(condition, 20.0, 0.001); }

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

/*
 * The other side of the writer's matching: a reader made while one of its allocations failed (or all from one on)
 * is whole or absent; a whole one is matched by the writer and receives from it.
 */
TEST_F(DdsWriterAllocationFailure, ReadersMadeUnderFailureAreMatchedByTheWriter)
{
    for (const bool exhaustion : {false, true}) {
        SCOPED_TRACE(exhaustion ? "exhaustion" : "one failure");
        matched_.reset();
        DDS_DataWriter *writer = makeWriter(false, true);
        ASSERT_NE(writer, nullptr);
        int32_t seq = 0;
        const uint64_t reached = FailingHeap_sweep(
            [&](uint64_t k) {
                DDS_DataReader *made;
                bool fired;
                {
                    FailingHeapScope scope(k, exhaustion);
                    made = makeReader(false);
                    fired = scope.end();
                }
                EXPECT_TRUE(made != nullptr || fired) << "failure reported with no allocation failed, k " << k;
                if (made != nullptr) {
                    EXPECT_TRUE(delivers(writer, made, false, ++seq)) << "k " << k;
                    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber_, made), DDS_RETCODE_OK) << "k " << k;
                    EXPECT_TRUE(eventually([&] { return matched_.writer == 0; })) << "k " << k;
                    matched_.reader = 0;
                }
                return fired && !HasFailure();
            },
            DdsWriterAllocationFailure_step(1));
        DdsWriterAllocationFailure_note(exhaustion ? "reader, exhaustion" : "reader, one failure", reached);
        EXPECT_GT(reached, 100u);
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher_, writer), DDS_RETCODE_OK);
    }
}

/* An endpoint whose enabling a sweep arms: a writer of one of these QoS, or a reader. */
struct EnableCase {
    const char *name;
    bool writer;
    bool reliableKeepAll;
    bool asynchronous;
};
const EnableCase kEnableCases[] = {{"writer, default QoS", true, false, false},
                                   {"writer, reliable keep-all", true, true, false},
                                   {"writer, asynchronous", true, true, true},
                                   {"reader", false, false, false}};

/*
 * An endpoint made disabled (its group does not enable what it makes), then enabled while one of its allocations
 * fails (or all from one on): an enabling that fails leaves the endpoint disabled and nothing of it half made, so
 * that enabling it again unarmed works, and the endpoint then matches its peer and the sample goes through.
 */
TEST_F(DdsWriterAllocationFailure, AFailedEnableLeavesNothingAndEnablingAgainWorks)
{
    DDS_PublisherQos publisherQos;
    DDS_PublisherQos_initialize(&publisherQos);
    ASSERT_EQ(DDS_DomainParticipant_get_default_publisher_qos(participant_, &publisherQos), DDS_RETCODE_OK);
    publisherQos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    DDS_Publisher *lazyPublisher = DDS_DomainParticipant_create_publisher(participant_, &publisherQos, nullptr, 0);
    DDS_PublisherQos_finalize(&publisherQos);
    ASSERT_NE(lazyPublisher, nullptr);
    DDS_SubscriberQos subscriberQos;
    DDS_SubscriberQos_initialize(&subscriberQos);
    ASSERT_EQ(DDS_DomainParticipant_get_default_subscriber_qos(participant_, &subscriberQos), DDS_RETCODE_OK);
    subscriberQos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    DDS_Subscriber *lazySubscriber = DDS_DomainParticipant_create_subscriber(participant_, &subscriberQos, nullptr, 0);
    DDS_SubscriberQos_finalize(&subscriberQos);
    ASSERT_NE(lazySubscriber, nullptr);

    for (const EnableCase &c : kEnableCases) {
        for (const bool exhaustion : {false, true}) {
            const std::string what = std::string(c.name) + (exhaustion ? ", exhaustion" : ", one failure");
            SCOPED_TRACE(what);
            matched_.reset();
            DDS_DataReader *peerReader = c.writer ? makeReader(true) : nullptr;
            DDS_DataWriter *peerWriter = c.writer ? nullptr : makeWriter(true, true);
            ASSERT_TRUE(c.writer ? peerReader != nullptr : peerWriter != nullptr);
            uint64_t failed = 0;
            const uint64_t reached = FailingHeap_sweep(
                [&](uint64_t k) {
                    const size_t threads = SelfProcess_threadCount();
                    DDS_DataWriter *writer =
                        c.writer ? makeWriter(true, c.reliableKeepAll, lazyPublisher, c.asynchronous) : peerWriter;
                    DDS_DataReader *reader = c.writer ? peerReader : makeReader(true, lazySubscriber);
                    DDS_Entity *entity = c.writer ? (writer != nullptr ? &writer->entity : nullptr)
                                                  : (reader != nullptr ? &reader->entity : nullptr);
                    EXPECT_NE(entity, nullptr) << "k " << k;
                    if (entity == nullptr) {
                        return false;
                    }
                    EXPECT_FALSE(DDS_Entity_is_enabledI(entity)) << "k " << k;
                    DDS_ReturnCode_t enabled;
                    bool fired;
                    {
                        FailingHeapScope scope(k, exhaustion);
                        enabled = DDS_Entity_enable(entity);
                        fired = scope.end();
                    }
                    if (enabled != DDS_RETCODE_OK) {
                        ++failed;
                        EXPECT_TRUE(fired) << "failure reported with no allocation failed, k " << k;
                        EXPECT_FALSE(DDS_Entity_is_enabledI(entity)) << "k " << k;
                        EXPECT_EQ(DDS_Entity_enable(entity), DDS_RETCODE_OK) << "enabling again, k " << k;
                    }
                    EXPECT_TRUE(DDS_Entity_is_enabledI(entity)) << "k " << k;
                    EXPECT_TRUE(delivers(writer, reader, true, (int32_t)k)) << "k " << k;
                    if (c.writer) {
                        EXPECT_EQ(DDS_Publisher_delete_datawriter(lazyPublisher, writer), DDS_RETCODE_OK) << "k " << k;
                        EXPECT_TRUE(eventually([&] { return matched_.reader == 0; })) << "k " << k;
                        matched_.writer = 0;
                    } else {
                        EXPECT_EQ(DDS_Subscriber_delete_datareader(lazySubscriber, reader), DDS_RETCODE_OK)
                            << "k " << k;
                        EXPECT_TRUE(eventually([&] { return matched_.writer == 0; })) << "k " << k;
                        matched_.reader = 0;
                    }
                    /* The publisher's asynchronous-publishing thread ends with its last writer. */
                    EXPECT_TRUE(eventually([&] { return SelfProcess_threadCount() == threads; }))
                        << SelfProcess_threadCount() << " threads, " << threads << " before, k " << k;
                    return fired && !HasFailure();
                },
                DdsWriterAllocationFailure_step(3));
            DdsWriterAllocationFailure_note(what + " (" + std::to_string(failed) + " failed)", reached);
            EXPECT_GT(failed, 5u);
            if (peerReader != nullptr) {
                EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber_, peerReader), DDS_RETCODE_OK);
            }
            if (peerWriter != nullptr) {
                EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher_, peerWriter), DDS_RETCODE_OK);
            }
            if (HasFailure()) {
                break;
            }
        }
        if (HasFailure()) {
            break;
        }
    }
    EXPECT_EQ(DDS_DomainParticipant_delete_publisher(participant_, lazyPublisher), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participant_, lazySubscriber), DDS_RETCODE_OK);
}

/* One call of the write path a sweep arms. */
enum class WriteCall { write, writeStamped, registerInstance, dispose };
struct WriteCase {
    const char *name;
    bool keyed;
    WriteCall call;
};
const WriteCase kWriteCases[] = {
    {"keyless write", false, WriteCall::write},
    {"keyless write_w_timestamp", false, WriteCall::writeStamped},
    {"keyed write", true, WriteCall::write},
    {"keyed write_w_timestamp", true, WriteCall::writeStamped},
    {"register_instance", true, WriteCall::registerInstance},
    {"dispose", true, WriteCall::dispose},
};

/* The instance state of a disposed instance, as SampleInfo gives it. */
constexpr DDS_Long kDisposedState = 2;
/* The calls one attempt arms together, each on an instance of its own: beyond the first growth of the pools. */
constexpr int32_t kWriteBatch = 40;
/* The instance of the keyed type written last in an attempt: once it arrives, everything before it has. */
constexpr int32_t kMarkerId = 1000;

/* What one instance of the reader must hold: "<seq>" for a sample, "@<sec>" after a stamped one, "dispose". */
using InstanceEvents = std::map<int32_t, std::vector<std::string>>;

std::string InstanceEvents_describe(const InstanceEvents &events)
{
    std::string text;
    for (const auto &instance : events) {
        text += " " + std::to_string(instance.first) + ":";
        for (const std::string &each : instance.second) {
            text += " " + each;
        }
        text += ";";
    }
    return text;
}

/*
 * Fresh reliable keep-all endpoints per attempt, so that every attempt starts from the same state: the attempt arms
 * one allocation (or all from it on) across a batch of calls, each on an instance of its own, then writes each
 * instance once more unarmed and the marker last. The reader then holds, instance by instance, exactly what the calls
 * that reported success put there: a call that failed left no sample, no disposal, no half-made instance (the unarmed
 * write of it and a registration of it again succeed) and no gap the reliable reader would wait on.
 */
TEST_F(DdsWriterAllocationFailure, WritePathKeepsWhatSucceededAndNothingElse)
{
    for (const WriteCase &c : kWriteCases) {
        for (const bool exhaustion : {false, true}) {
            const std::string what = std::string(c.name) + (exhaustion ? ", exhaustion" : ", one failure");
            SCOPED_TRACE(what);
            uint64_t failures = 0;
            const uint64_t reached = FailingHeap_sweep(
                [&](uint64_t k) {
                    matched_.reset();
                    DDS_DataReader *reader = makeReader(c.keyed);
                    DDS_DataWriter *writer = makeWriter(c.keyed, true);
                    EXPECT_TRUE(reader != nullptr && writer != nullptr);
                    if (reader == nullptr || writer == nullptr || !eventually([&] { return matched_.both(1); })) {
                        return false;
                    }
                    const int32_t calls = c.keyed ? kWriteBatch : 1;
                    std::vector<std::unique_ptr<KeyedSample>> samples;
                    std::vector<std::string> texts;
                    std::vector<char *> strings;
                    std::vector<DDS_WriteParams_t> params(calls);
                    for (int32_t id = 0; id < calls; ++id) {
                        samples.emplace_back(new KeyedSample(keyedType_.type));
                        EXPECT_TRUE(samples.back()->set(id, 0, "t0"));
                        texts.push_back("s0");
                        DDS_WriteParams_t_initialize(&params[id]);
                        params[id].source_timestamp = {1000 + id, 0};
                    }
                    for (std::string &text : texts) {
                        strings.push_back(&text[0]);
                    }
                    const auto sample = [&](int32_t id) {
                        return c.keyed ? (const void *)&samples[id]->data : (const void *)&strings[id];
                    };
                    DDS_WriteParams_t plain;
                    DDS_WriteParams_t_initialize(&plain);
                    InstanceEvents expected;
                    /* Disposals are only checked at the end: a later sample of the instance may replace one. */
                    if (c.call == WriteCall::dispose) {
                        for (int32_t id = 0; id < calls; ++id) {
                            EXPECT_EQ(
                                DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, sample(id), &plain),
                                DDS_RETCODE_OK);
                            expected[id].push_back("0");
                        }
                    }
                    std::vector<DDS_ReturnCode_t> results(calls, DDS_RETCODE_OK);
                    std::vector<DDS_InstanceHandle_t> handles(calls, DDS_HANDLE_NIL);
                    bool fired;
                    {
                        FailingHeapScope scope(k, exhaustion);
                        for (int32_t id = 0; id < calls; ++id) {
                            switch (c.call) {
                            case WriteCall::write:
                                results[id] =
                                    DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, sample(id), &plain);
                                break;
                            case WriteCall::writeStamped:
                                results[id] = DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr,
                                                                                             sample(id), &params[id]);
                                break;
                            case WriteCall::registerInstance:
                                handles[id] = DDS_DataWriter_register_instance_untypedI(writer, sample(id));
                                results[id] = DDS_InstanceHandle_equalsI(&handles[id], &DDS_HANDLE_NIL)
                                                  ? DDS_RETCODE_ERROR
                                                  : DDS_RETCODE_OK;
                                break;
                            case WriteCall::dispose:
                                results[id] = DDS_DataWriter_dispose_untyped_generalI(writer, nullptr, sample(id),
                                                                                      &DDS_HANDLE_NIL, nullptr);
                                break;
                            }
                        }
                        fired = scope.end();
                    }
                    int32_t failed = 0;
                    for (int32_t id = 0; id < calls; ++id) {
                        const DDS_ReturnCode_t result = results[id];
                        if (result != DDS_RETCODE_OK) {
                            ++failed;
                            EXPECT_TRUE(result == DDS_RETCODE_OUT_OF_RESOURCES || result == DDS_RETCODE_ERROR)
                                << "call " << id << " gave " << result << ", k " << k;
                        }
                        switch (c.call) {
                        case WriteCall::write:
                        case WriteCall::writeStamped:
                            if (result == DDS_RETCODE_OK) {
                                expected[id].push_back(
                                    c.call == WriteCall::writeStamped ? "0@" + std::to_string(1000 + id) : "0");
                            }
                            break;
                        case WriteCall::registerInstance:
                            if (result != DDS_RETCODE_OK) {
                                /* Nothing half registered: the instance registers again. */
                                handles[id] = DDS_DataWriter_register_instance_untypedI(writer, sample(id));
                                EXPECT_FALSE(DDS_InstanceHandle_equalsI(&handles[id], &DDS_HANDLE_NIL))
                                    << "call " << id << ", k " << k;
                            }
                            break;
                        case WriteCall::dispose:
                            if (result == DDS_RETCODE_OK) {
                                expected[id].push_back("dispose");
                            }
                            break;
                        }
                    }
                    failures += (uint64_t)failed;
                    EXPECT_TRUE(failed == 0 || fired)
                        << failed << " failures reported with no allocation failed, k " << k;
                    /*
                     * Later writes work: every instance (but a disposed one, whose disposal the sample would
                     * replace) once more, through the registered handle where there is one; then the marker.
                     */
                    for (int32_t id = 0; id < calls; ++id) {
                        if (c.call == WriteCall::dispose && results[id] == DDS_RETCODE_OK) {
                            continue;
                        }
                        DDS_WriteParams_t again;
                        DDS_WriteParams_t_initialize(&again);
                        again.handle = handles[id];
                        EXPECT_EQ(DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, sample(id), &again),
                                  DDS_RETCODE_OK)
                            << "call " << id << ", k " << k;
                        DDS_WriteParams_t_finalize(&again);
                        expected[id].push_back("0");
                    }
                    const int32_t markerId = c.keyed ? kMarkerId : 0;
                    EXPECT_EQ(write(writer, c.keyed, markerId, 1), DDS_RETCODE_OK) << "k " << k;
                    expected[markerId].push_back("1");
                    for (DDS_WriteParams_t &each : params) {
                        DDS_WriteParams_t_finalize(&each);
                    }
                    DDS_WriteParams_t_finalize(&plain);

                    InstanceEvents got;
                    /* The id of each instance handle, from the instance's samples: a disposal names only its handle. */
                    std::map<std::string, int32_t> ids;
                    bool markerSeen = false;
                    eventually([&] {
                        std::vector<Got> taken;
                        EXPECT_TRUE(take(reader, c.keyed, &taken));
                        for (const Got &g : taken) {
                            const std::string handle((const char *)g.handle.value, sizeof(g.handle.value));
                            if (g.valid) {
                                ids[handle] = g.id;
                            }
                            const auto known = ids.find(handle);
                            const int32_t id = known != ids.end() ? known->second : -1;
                            markerSeen = markerSeen || (g.valid && g.id == markerId && g.seq == 1);
                            std::string event = !g.valid ? (g.instanceState == kDisposedState ? "dispose" : "other")
                                                         : std::to_string(g.seq);
                            if (g.valid && g.sourceTimestamp.sec >= 1000 && g.sourceTimestamp.sec < 1000 + calls) {
                                event += "@" + std::to_string(g.sourceTimestamp.sec);
                            }
                            got[id].push_back(event);
                        }
                        return markerSeen;
                    });
                    EXPECT_TRUE(markerSeen) << "k " << k;
                    EXPECT_EQ(got, expected) << "k " << k << ": expected" << InstanceEvents_describe(expected)
                                             << ", took" << InstanceEvents_describe(got);
                    EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher_, writer), DDS_RETCODE_OK);
                    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber_, reader), DDS_RETCODE_OK);
                    return fired && !HasFailure();
                },
                DdsWriterAllocationFailure_step(3));
            DdsWriterAllocationFailure_note(what + " (" + std::to_string(failures) + " reported)", reached);
            if (HasFailure()) {
                return;
            }
        }
    }
}

} // namespace
