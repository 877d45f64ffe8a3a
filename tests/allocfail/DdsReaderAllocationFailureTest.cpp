#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "dds/domain/BuiltinTypes.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/LoopbackParticipant.h"
#include "dds/domain/PairTypePlugin.h"
#include "dds/infrastructure/String.h"
#include "dds/qos/DataReaderQos.h"
#include "dds/qos/DataWriterQos.h"
#include "log/Log.h"
#include "pres/psservice/PsReaderI.h"
#include "pres/readerqueue/Collator.h"
#include "pres/readerqueue/PsReaderQueue.h"
#include "support/FailingHeap.h"
#include "support/LoanedSamples.h"
#include "support/ModuleLogCapture.h"
#include "support/TestDomain.h"

namespace {

int DdsReaderTest_dropLine(const char *)
{
    return 0;
}

/* Sample states as a read reports them and selects them. */
const DDS_Long kRead = 1;
const DDS_Long kNotRead = 2;
/* The view state of an instance whose latest generation was read. */
const DDS_UnsignedLong kNotNew = 2;

/* The remote writer whose queue brings the samples: writers of a participant do not match its own readers. */
const DDS_GUID_t kRemoteWriter = {{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 0, 0, 1, 2}};

/* One sample as the reader handed it out: its instance (the key, or "" unkeyed), its value, its sample state. */
struct Held {
    std::string instance;
    std::string value;
    DDS_Long state;
    bool operator<(const Held &other) const { return value < other.value; }
    bool operator==(const Held &other) const
    {
        return instance == other.instance && value == other.value && state == other.state;
    }
};

void PrintTo(const Held &held, std::ostream *out)
{
    *out << held.value << (held.state == kRead ? "(r)" : "");
}

std::string DdsReaderTest_describe(const std::vector<Held> &samples)
{
    std::string text;
    for (const Held &each : samples) {
        text += each.value + (each.state == kRead ? "(r) " : " ");
    }
    return text;
}

/* The readers' types: keyed words, keyed strings (whose copies allocate), and unkeyed strings. */
enum class Kind { Pair, KeyedText, Text };

/* What a read selects: every instance, one instance, or the instance after NIL; and how many at most. */
enum class Selection { All, Instance, NextInstance };

struct ReadCase {
    const char *name;
    Selection selection;
    bool take;
    bool loan;
    DDS_Long maxSamples;
    DDS_UnsignedLong sampleStates;
};

/*
 * One participant, made unarmed, with a reader (all history kept) of each kind: a keyed {key, value} topic, the
 * builtin keyed string and string types; each reader is fed a known set of samples through a remote-writer queue,
 * synchronously.
 */
class DdsReaderOperations : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        const int domain = TestDomain_for("DdsReaderOperations");
        ASSERT_GE(domain, 0) << "no test domain left";
        participant_ = LoopbackParticipant_create(factory_, domain, {});
        ASSERT_NE(participant_, nullptr);
        pairPlugin_ = PairTypePlugin::make(true);
        ASSERT_EQ(DDS_DomainParticipant_register_type(participant_, "KeyedPair", &pairPlugin_, nullptr),
                  DDS_RETCODE_OK);
        ASSERT_EQ(DDS_StringTypeSupport_register_type(participant_, "Text"), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_KeyedStringTypeSupport_register_type(participant_, "KeyedText"), DDS_RETCODE_OK);
        keyedTopic_ = DDS_DomainParticipant_create_topic(participant_, "KeyedNotes", "KeyedPair",
                                                         &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(keyedTopic_, nullptr);
        textTopic_ =
            DDS_DomainParticipant_create_topic(participant_, "Notes", "Text", &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(textTopic_, nullptr);
        keyedTextTopic_ = DDS_DomainParticipant_create_topic(participant_, "KeyedTexts", "KeyedText",
                                                             &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(keyedTextTopic_, nullptr);
        publisher_ = DDS_DomainParticipant_create_publisher(participant_, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(publisher_, nullptr);
        subscriber_ = DDS_DomainParticipant_create_subscriber(participant_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(subscriber_, nullptr);
        keyed_ = makeReader(keyedTopic_, "KeyedNotes");
        text_ = makeReader(textTopic_, "Notes");
        keyedText_ = makeReader(keyedTextTopic_, "KeyedTexts");
        ASSERT_NE(keyed_, nullptr);
        ASSERT_NE(text_, nullptr);
        ASSERT_NE(keyedText_, nullptr);
        QELLog_setPrintFunction(DdsReaderTest_dropLine);
    }
    void TearDown() override
    {
        QELLog_setPrintFunction(QELLog_getDefaultPrintFunction());
        if (participant_ != nullptr) {
            LoopbackParticipant_deleteGroups(participant_, publisher_, subscriber_);
            for (DDS_Topic *topic : {keyedTopic_, textTopic_, keyedTextTopic_}) {
                if (topic != nullptr) {
                    EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant_, topic), DDS_RETCODE_OK);
                }
            }
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant_), DDS_RETCODE_OK);
        }
    }

    DDS_DataReader *makeReader(DDS_Topic *topic, const char *name)
    {
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        DDS_Subscriber_get_default_datareader_qos_w_topic_name(subscriber_, &qos, name);
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        DDS_DataReader *reader = DDS_Subscriber_create_datareader(subscriber_, &topic->description, &qos, nullptr, 0);
        DDS_DataReaderQos_finalize(&qos);
        if (reader == nullptr) {
            return nullptr;
        }
        DDS_DataWriterQos writerQos;
        DDS_DataWriterQos_initialize(&writerQos);
        DDS_Publisher_get_default_datawriter_qos_w_topic_name(publisher_, &writerQos, name);
        const DDS_ReturnCode_t asserted = DDS_DataReader_assert_remote_writer_queue(reader, &kRemoteWriter, &writerQos);
        DDS_DataWriterQos_finalize(&writerQos);
        return asserted == DDS_RETCODE_OK ? reader : nullptr;
    }

    Kind kindOf(DDS_DataReader *reader) const
    {
        return reader == keyed_ ? Kind::Pair : reader == keyedText_ ? Kind::KeyedText : Kind::Text;
    }
    static const char *nameOf(Kind kind)
    {
        return kind == Kind::Pair ? "pairs" : kind == Kind::KeyedText ? "keyed texts" : "texts";
    }
    static DDS_Long elementSizeOf(Kind kind)
    {
        return kind == Kind::Pair        ? (DDS_Long)sizeof(PairSample)
               : kind == Kind::KeyedText ? (DDS_Long)sizeof(DDS_KeyedString)
                                         : (DDS_Long)sizeof(char *);
    }

    /* The known set: keys 0..2 with two samples each ("key/seq"), or three texts of the one unkeyed instance. */
    static std::vector<std::string> knownValues(Kind kind)
    {
        if (kind != Kind::Text) {
            return {"0/0", "1/0", "2/0", "0/1", "1/1", "2/1"};
        }
        return {"a", "b", "c"};
    }
    static std::string instanceOf(Kind kind, const std::string &value)
    {
        return kind != Kind::Text ? value.substr(0, value.find('/')) : "";
    }
    /* The instance the instance reads select. */
    static std::string chosenInstance(Kind kind) { return kind != Kind::Text ? "1" : ""; }

    /* One loaned read or take of everything in any state, each sample handed to each. */
    template <typename Each>
    static void readAll(Kind kind, DDS_DataReader *reader, bool take, Each each)
    {
        if (kind == Kind::Pair) {
            LoanedSamples_readOrTake<PairSample>(reader, take, each);
        } else if (kind == Kind::KeyedText) {
            LoanedSamples_readOrTake<DDS_KeyedString>(reader, take, each);
        } else {
            LoanedSamples_readOrTake<char *>(reader, take, each);
        }
    }

    /* The sample's value and instance as a read handed it out (null for one without data). */
    Held held(DDS_DataReader *reader, const void *sample, const DDS_SampleInfo &info) const
    {
        if (!info.valid_data || sample == nullptr) {
            return {"?", "no data", info.sample_state};
        }
        const Kind kind = kindOf(reader);
        if (kind == Kind::Text) {
            const char *text = *static_cast<char *const *>(sample);
            return {"", text != nullptr ? text : "(null)", info.sample_state};
        }
        if (kind == Kind::KeyedText) {
            const DDS_KeyedString *keyed = static_cast<const DDS_KeyedString *>(sample);
            const std::string value = keyed->value != nullptr ? keyed->value : "(null)";
            return {keyed->key != nullptr ? keyed->key : "(null)", value, info.sample_state};
        }
        const int32_t id = static_cast<const PairSample *>(sample)->key;
        const int32_t seq = static_cast<const PairSample *>(sample)->value;
        return {std::to_string(id), std::to_string(id) + "/" + std::to_string(seq), info.sample_state};
    }

    /* Everything the reader holds, in any state, unarmed; a take empties it. Sorted by value. */
    std::vector<Held> contents(DDS_DataReader *reader, bool take)
    {
        std::vector<Held> found;
        const auto each = [&](const void *sample, const DDS_SampleInfo &info) {
            found.push_back(held(reader, sample, info));
        };
        readAll(kindOf(reader), reader, take, each);
        std::sort(found.begin(), found.end());
        return found;
    }

    /* Empties the reader, then feeds it the known set again, each sample not read. */
    void refill(DDS_DataReader *reader)
    {
        contents(reader, true);
        const Kind kind = kindOf(reader);
        DDS_WriteParams_t params;
        DDS_WriteParams_t_initialize(&params);
        for (const std::string &value : knownValues(kind)) {
            DDS_ReturnCode_t added;
            if (kind == Kind::Pair) {
                const PairSample sample = {std::stoi(value.substr(0, 1)), std::stoi(value.substr(2))};
                added =
                    DDS_DataReader_add_sample_to_remote_writer_queue_untypedI(reader, &sample, &kRemoteWriter, &params);
            } else if (kind == Kind::KeyedText) {
                std::string key = instanceOf(kind, value);
                const DDS_KeyedString sample = {const_cast<char *>(key.c_str()), const_cast<char *>(value.c_str())};
                added =
                    DDS_DataReader_add_sample_to_remote_writer_queue_untypedI(reader, &sample, &kRemoteWriter, &params);
            } else {
                char *text = const_cast<char *>(value.c_str());
                added =
                    DDS_DataReader_add_sample_to_remote_writer_queue_untypedI(reader, &text, &kRemoteWriter, &params);
            }
            ASSERT_EQ(added, DDS_RETCODE_OK) << value;
        }
        DDS_WriteParams_t_finalize(&params);
    }

    /* Whether the reader's own queue still counts samples on loan. */
    bool loansOutstanding(DDS_DataReader *reader)
    {
        REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant_);
        REDACursor *cursor = nullptr;
        PRESPsReader *area = PRESPsReader_enterI(reader->presentation_reader, &cursor, worker);
        if (area == nullptr) {
            ADD_FAILURE() << "the reader's record cannot be entered";
            return false;
        }
        const bool loaned =
            (area->enabled.queue != nullptr && PRESPsReaderQueue_hasOutstandingLoans(area->enabled.queue)) ||
            (area->enabled.collator != nullptr && PRESCstReaderCollator_hasOutstandingLoans(area->enabled.collator));
        REDACursor_finish(cursor);
        return loaned;
    }

    /* The handle of the instance of key 1 (the one instance unkeyed), from a read the next refill forgets. */
    DDS_InstanceHandle_t instanceHandle(DDS_DataReader *reader)
    {
        refill(reader);
        DDS_InstanceHandle_t handle = DDS_HANDLE_NIL;
        const auto each = [&](const void *sample, const DDS_SampleInfo &info) {
            if (held(reader, sample, info).instance == chosenInstance(kindOf(reader))) {
                handle = info.instance_handle;
            }
        };
        readAll(kindOf(reader), reader, false, each);
        return handle;
    }

    static std::vector<Held> sorted(std::vector<Held> samples)
    {
        std::sort(samples.begin(), samples.end());
        return samples;
    }

    /*
     * The case's read or take, on loan or into copies; the samples it gave as held, in its order, the loan returned
     * unarmed after
     * the armed call alone (fired tells whether the armed allocation was reached).
     */
    DDS_ReturnCode_t readCase(DDS_DataReader *reader, const ReadCase &c, const DDS_InstanceHandle_t &handle, uint64_t k,
                              bool exhaustion, bool *fired, std::vector<Held> *gave)
    {
        const Kind kind = kindOf(reader);
        const DDS_Long elementSize = elementSizeOf(kind);
        const DDS_Long capacity = 8;
        /* The application's elements for copies: zeroed, so that the strings among them start null. */
        std::vector<unsigned char> copies(c.loan ? 0 : (size_t)(capacity * elementSize), 0);
        void *copyBuffer = c.loan ? nullptr : copies.data();
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        if (!c.loan) {
            EXPECT_TRUE(DDS_SampleInfoSeq_set_maximum(&infos, capacity));
        }
        const DDS_Long maximum = c.loan ? 0 : capacity;
        const DDS_Boolean owned = DDS_BOOLEAN_TRUE;
        DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
        void **received = nullptr;
        DDS_Long count = 0;
        const DDS_Boolean take = c.take ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        DDS_ReturnCode_t result;
        {
            FailingHeapScope scope(k, exhaustion);
            switch (c.selection) {
            case Selection::All:
                result = DDS_DataReader_read_or_take_untypedI(
                    reader, &isLoan, &received, &count, &infos, 0, maximum, owned, copyBuffer, elementSize,
                    c.maxSamples, c.sampleStates, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, take);
                break;
            case Selection::Instance:
                result = DDS_DataReader_read_or_take_instance_untypedI(
                    reader, &isLoan, &received, &count, &infos, 0, maximum, owned, copyBuffer, elementSize,
                    c.maxSamples, &handle, nullptr, c.sampleStates, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, take);
                break;
            default:
                result = DDS_DataReader_read_or_take_next_instance_untypedI(
                    reader, &isLoan, &received, &count, &infos, 0, maximum, owned, copyBuffer, elementSize,
                    c.maxSamples, &DDS_HANDLE_NIL, c.sampleStates, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, take);
                break;
            }
            *fired = scope.end();
        }
        if (result == DDS_RETCODE_OK) {
            EXPECT_EQ(isLoan != 0, c.loan);
            for (DDS_Long i = 0; i < count; ++i) {
                const DDS_SampleInfo &info = *DDS_SampleInfoSeq_get_reference(&infos, i);
                const void *sample = c.loan ? received[i] : (const void *)&copies[(size_t)(i * elementSize)];
                gave->push_back(held(reader, sample, info));
            }
            if (isLoan) {
                EXPECT_EQ(DDS_DataReader_return_loan_untypedI(reader, received, count, &infos), DDS_RETCODE_OK);
            }
        }
        for (DDS_Long i = 0; i < (c.loan ? 0 : capacity); ++i) {
            char **strings = reinterpret_cast<char **>(&copies[(size_t)(i * elementSize)]);
            for (size_t j = 0; kind != Kind::Pair && j < (size_t)elementSize / sizeof(char *); ++j) {
                DDS_String_free(strings[j]);
            }
        }
        DDS_SampleInfoSeq_finalize(&infos);
        return result;
    }

    /*
     * Whether what a successful case gave is what the model expects of the known set, all not read before: every
     * selected sample, or for one at most the first of its instance; and the instance's samples for one instance.
     */
    static bool gaveWhatIsExpected(Kind kind, const ReadCase &c, const std::vector<Held> &gave)
    {
        std::vector<Held> expected;
        for (const std::string &value : knownValues(kind)) {
            const std::string instance = instanceOf(kind, value);
            if (c.selection == Selection::Instance && instance != chosenInstance(kind)) {
                continue;
            }
            if (c.selection == Selection::NextInstance && (gave.empty() || instance != gave.front().instance)) {
                continue;
            }
            expected.push_back({instance, value, kNotRead});
        }
        std::sort(expected.begin(), expected.end());
        if (c.maxSamples == 1) {
            /* One sample: the oldest of the instance it came from (sorted, seq 0 comes first). */
            const auto oldest = gave.size() != 1
                                    ? expected.end()
                                    : std::find_if(expected.begin(), expected.end(),
                                                   [&](const Held &each) { return each.instance == gave[0].instance; });
            return oldest != expected.end() && *oldest == gave[0];
        }
        return gave == expected;
    }

    /* What the reader must hold after the case: all not read after a failure; else what it gave read or gone. */
    static std::vector<Held> heldAfter(Kind kind, const ReadCase &c, bool succeeded, const std::vector<Held> &gave)
    {
        std::vector<Held> after;
        for (const std::string &value : knownValues(kind)) {
            const bool given = succeeded && std::find_if(gave.begin(), gave.end(), [&](const Held &each) {
                                                return each.value == value;
                                            }) != gave.end();
            if (given && c.take) {
                continue;
            }
            after.push_back({instanceOf(kind, value), value, given ? kRead : kNotRead});
        }
        std::sort(after.begin(), after.end());
        return after;
    }

    /*
     * Sweeps the case on the reader: each attempt starts from the known set; a failure must come from a failed
     * allocation and leave every sample as it was, not read; a success gives what the model expects or, into copies
     * whose copy failed, the first samples of the case's order, the others left as they were (counted in cuts).
     * Either way no loan stays. Gives the number of allocations reached.
     */
    uint64_t sweepRead(DDS_DataReader *reader, const ReadCase &c, bool exhaustion, int *cuts)
    {
        const Kind kind = kindOf(reader);
        const DDS_InstanceHandle_t handle = instanceHandle(reader);
        /* The order the case gives the known set in: the same case on loan, unarmed. */
        refill(reader);
        ReadCase onLoan = c;
        onLoan.loan = true;
        bool unarmedFired = false;
        std::vector<Held> order;
        EXPECT_EQ(readCase(reader, onLoan, handle, UINT64_MAX, false, &unarmedFired, &order), DDS_RETCODE_OK);
        EXPECT_TRUE(gaveWhatIsExpected(kind, c, sorted(order))) << "unarmed gave " << DdsReaderTest_describe(order);
        return FailingHeap_sweep([&](uint64_t k) {
            refill(reader);
            bool fired = false;
            std::vector<Held> gave;
            const DDS_ReturnCode_t result = readCase(reader, c, handle, k, exhaustion, &fired, &gave);
            const bool succeeded = result == DDS_RETCODE_OK;
            EXPECT_TRUE(succeeded || fired) << "k " << k << ": " << result << " with no allocation failed";
            EXPECT_NE(result, DDS_RETCODE_NO_DATA) << "k " << k << ": a failure reported as no data";
            if (succeeded) {
                const bool cutShort = fired && !c.loan && !gave.empty() && gave.size() < order.size() &&
                                      std::equal(gave.begin(), gave.end(), order.begin());
                EXPECT_TRUE(cutShort || gaveWhatIsExpected(kind, c, sorted(gave)))
                    << "k " << k << " gave " << DdsReaderTest_describe(gave);
                *cuts += cutShort ? 1 : 0;
            }
            EXPECT_FALSE(loansOutstanding(reader)) << "k " << k;
            const std::vector<Held> expected = heldAfter(kind, c, succeeded, gave);
            const std::vector<Held> found = contents(reader, false);
            EXPECT_EQ(found, expected) << "k " << k << " result " << result << ": holds "
                                       << DdsReaderTest_describe(found) << "expected "
                                       << DdsReaderTest_describe(expected);
            return fired && !HasFailure();
        });
    }

    DDS_DomainParticipantFactory *factory_ = nullptr;
    DDS_DomainParticipant *participant_ = nullptr;
    PRESTypePlugin pairPlugin_;
    DDS_Topic *keyedTopic_ = nullptr;
    DDS_Topic *textTopic_ = nullptr;
    DDS_Topic *keyedTextTopic_ = nullptr;
    DDS_Publisher *publisher_ = nullptr;
    DDS_Subscriber *subscriber_ = nullptr;
    DDS_DataReader *keyed_ = nullptr;
    DDS_DataReader *text_ = nullptr;
    DDS_DataReader *keyedText_ = nullptr;
};

const ReadCase kReadCases[] = {
    {"read on loan", Selection::All, false, true, -1, DDS_ANY_STATE_MASK},
    {"take on loan", Selection::All, true, true, -1, DDS_ANY_STATE_MASK},
    {"read copies", Selection::All, false, false, -1, DDS_ANY_STATE_MASK},
    {"take copies", Selection::All, true, false, -1, DDS_ANY_STATE_MASK},
    {"take the next sample not read", Selection::All, true, false, 1, (DDS_UnsignedLong)kNotRead},
    {"read the next sample not read on loan", Selection::All, false, true, 1, (DDS_UnsignedLong)kNotRead},
    {"read an instance on loan", Selection::Instance, false, true, -1, DDS_ANY_STATE_MASK},
    {"take an instance into copies", Selection::Instance, true, false, -1, DDS_ANY_STATE_MASK},
    {"read the next instance into copies", Selection::NextInstance, false, false, -1, DDS_ANY_STATE_MASK},
    {"take the next instance on loan", Selection::NextInstance, true, true, -1, DDS_ANY_STATE_MASK},
};

TEST_F(DdsReaderOperations, ReadsAndTakesLoseNoSampleAndMarkNothingWhenTheyFail)
{
    for (DDS_DataReader *reader : {keyed_, keyedText_, text_}) {
        for (const ReadCase &c : kReadCases) {
            for (const bool exhaustion : {false, true}) {
                SCOPED_TRACE(std::string(nameOf(kindOf(reader))) + ": " + c.name +
                             (exhaustion ? ", exhaustion" : ", one failure"));
                int cuts = 0;
                sweepRead(reader, c, exhaustion, &cuts);
                /* A string copy fails after the first sample was copied at some k: that read gives the first. */
                const bool stringCopies = kindOf(reader) != Kind::Pair && !c.loan && c.maxSamples != 1;
                EXPECT_EQ(cuts > 0, stringCopies) << cuts << " reads cut short";
            }
        }
    }
}

/*
 * A read or take into copies whose every allocation fails, on the string readers of both queues: the call fails
 * (an error, not "no data"), logs the failed copy and leaves every sample as it was, not read and its instance still
 * new, with no loan kept; the same call once memory is back gives every sample once, not read.
 */
TEST_F(DdsReaderOperations, ACopyThatFailsLeavesEverySampleForTheNextCall)
{
    using PresCapture = ModuleLogCapture<&PRESLog_g_masks, PRESLog_setMasks, false>;
    const ReadCase cases[] = {
        {"take copies", Selection::All, true, false, -1, DDS_ANY_STATE_MASK},
        {"read copies", Selection::All, false, false, -1, DDS_ANY_STATE_MASK},
        {"take an instance into copies", Selection::Instance, true, false, -1, DDS_ANY_STATE_MASK},
        {"read the next instance into copies", Selection::NextInstance, false, false, -1, (DDS_UnsignedLong)kNotRead},
    };
    for (const Kind kind : {Kind::KeyedText, Kind::Text}) {
        DDS_DataReader *&slot = kind == Kind::KeyedText ? keyedText_ : text_;
        DDS_DataReader *const kept = slot;
        const DDS_InstanceHandle_t handle = instanceHandle(kept);
        for (const ReadCase &c : cases) {
            SCOPED_TRACE(std::string(nameOf(kind)) + ": " + c.name);
            /* A reader of its own, whose instances are all new. */
            DDS_DataReader *reader =
                kind == Kind::KeyedText ? makeReader(keyedTextTopic_, "KeyedTexts") : makeReader(textTopic_, "Notes");
            ASSERT_NE(reader, nullptr);
            slot = reader;
            refill(reader);
            bool fired = false;
            std::vector<Held> gave;
            DDS_ReturnCode_t result;
            {
                PresCapture capture;
                result = readCase(reader, c, handle, 1, true, &fired, &gave);
                EXPECT_TRUE(capture.contains("!copy sample")) << capture.output();
            }
            QELLog_setPrintFunction(DdsReaderTest_dropLine);
            EXPECT_TRUE(fired);
            EXPECT_EQ(result, DDS_RETCODE_ERROR);
            EXPECT_TRUE(gave.empty()) << DdsReaderTest_describe(gave);
            EXPECT_FALSE(loansOutstanding(reader));
            /* No instance became not new: a loaned read of those finds none, and changes nothing. */
            DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
            DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
            void **received = nullptr;
            DDS_Long count = 0;
            const DDS_ReturnCode_t notNew = DDS_DataReader_read_or_take_untypedI(
                reader, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr, elementSizeOf(kind), -1,
                DDS_ANY_STATE_MASK, kNotNew, DDS_ANY_STATE_MASK, DDS_BOOLEAN_FALSE);
            EXPECT_EQ(notNew, DDS_RETCODE_NO_DATA) << count << " samples of instances not new";
            if (notNew == DDS_RETCODE_OK) {
                EXPECT_EQ(DDS_DataReader_return_loan_untypedI(reader, received, count, &infos), DDS_RETCODE_OK);
            }
            DDS_SampleInfoSeq_finalize(&infos);
            gave.clear();
            EXPECT_EQ(readCase(reader, c, handle, UINT64_MAX, false, &fired, &gave), DDS_RETCODE_OK);
            EXPECT_TRUE(gaveWhatIsExpected(kind, c, sorted(gave))) << DdsReaderTest_describe(gave);
            EXPECT_EQ(contents(reader, false), heldAfter(kind, c, true, gave));
            slot = kept;
            EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber_, reader), DDS_RETCODE_OK);
        }
    }
}

/*
 * A reader that acknowledges explicitly keeps the number of every sample it lends. A read or take that cannot keep
 * one ends with what it placed before: those it gives, read or taken, and every other sample stays as it was, not
 * read and not lost; the reads after it rank each instance's samples from the last, 0, up.
 */
TEST_F(DdsReaderOperations, AReadThatCannotKeepAReadNumberGivesWhatItPlacedAndLosesNothing)
{
    DDS_DataReaderQos qos;
    DDS_DataReaderQos_initialize(&qos);
    DDS_Subscriber_get_default_datareader_qos_w_topic_name(subscriber_, &qos, "KeyedNotes");
    qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos.reliability.acknowledgment_kind = DDS_APPLICATION_EXPLICIT_ACKNOWLEDGMENT_MODE;
    DDS_DataReader *reader = DDS_Subscriber_create_datareader(subscriber_, &keyedTopic_->description, &qos, nullptr, 0);
    DDS_DataReaderQos_finalize(&qos);
    ASSERT_NE(reader, nullptr);
    DDS_DataWriterQos writerQos;
    DDS_DataWriterQos_initialize(&writerQos);
    DDS_Publisher_get_default_datawriter_qos_w_topic_name(publisher_, &writerQos, "KeyedNotes");
    ASSERT_EQ(DDS_DataReader_assert_remote_writer_queue(reader, &kRemoteWriter, &writerQos), DDS_RETCODE_OK);
    DDS_DataWriterQos_finalize(&writerQos);
    DDS_WriteParams_t params;
    DDS_WriteParams_t_initialize(&params);
    int32_t seq = 0;
    /*
     * Forty samples of each of keys 0 to 2 in turns, not read, their numbers new to the reader each time: read
     * instance by instance, a key's numbers are three apart, and the read numbers need more intervals than the
     * reader starts with.
     */
    const int kKeys = 3;
    const int kRounds = 40;
    auto feed = [&] {
        for (int round = 0; round < kRounds; ++round) {
            for (int32_t key = 0; key < kKeys; ++key) {
                const PairSample sample = {key, seq++};
                ASSERT_EQ(
                    DDS_DataReader_add_sample_to_remote_writer_queue_untypedI(reader, &sample, &kRemoteWriter, &params),
                    DDS_RETCODE_OK);
            }
        }
    };
    /* Each key's samples as a loaned read or take of everything gives them: their sample states and ranks. */
    struct Seen {
        std::map<int32_t, std::vector<DDS_Long>> ranks;
        size_t read = 0;
        size_t total = 0;
    };
    auto everything = [&](bool take) {
        Seen seen;
        LoanedSamples_readOrTake<PairSample>(reader, take, [&](const PairSample *sample, const DDS_SampleInfo &info) {
            seen.ranks[sample != nullptr ? sample->key : -1].push_back(info.sample_rank);
            seen.read += info.sample_state == kRead ? 1 : 0;
            ++seen.total;
        });
        return seen;
    };
    /* Whether every key's ranks count down to 0, one a sample. */
    auto ranked = [](const Seen &seen) {
        for (const auto &each : seen.ranks) {
            for (size_t i = 0; i < each.second.size(); ++i) {
                if (each.second[i] != (DDS_Long)(each.second.size() - 1 - i))
                    return false;
            }
        }
        return true;
    };
    bool cutShort = false;
    for (const bool take : {false, true}) {
        for (const bool exhaustion : {false, true}) {
            SCOPED_TRACE(std::string(take ? "take" : "read") + (exhaustion ? ", exhaustion" : ", one failure"));
            FailingHeap_sweep([&](uint64_t k) {
                feed();
                DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
                DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
                void **received = nullptr;
                DDS_Long count = 0;
                DDS_ReturnCode_t result;
                bool fired;
                {
                    FailingHeapScope scope(k, exhaustion);
                    result = DDS_DataReader_read_or_take_untypedI(
                        reader, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr, sizeof(PairSample),
                        -1, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK,
                        take ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE);
                    fired = scope.end();
                }
                EXPECT_TRUE(result == DDS_RETCODE_OK || result == DDS_RETCODE_NO_DATA) << "k " << k << ": " << result;
                const size_t given = result == DDS_RETCODE_OK ? (size_t)count : 0u;
                if (result == DDS_RETCODE_OK) {
                    EXPECT_EQ(DDS_DataReader_return_loan_untypedI(reader, received, count, &infos), DDS_RETCODE_OK);
                }
                DDS_SampleInfoSeq_finalize(&infos);
                cutShort = cutShort || given < (size_t)(kKeys * kRounds);
                const Seen after = everything(false);
                EXPECT_EQ(after.total + (take ? given : 0u), (size_t)(kKeys * kRounds)) << "k " << k;
                EXPECT_EQ(after.read, take ? 0u : given) << "k " << k;
                EXPECT_TRUE(ranked(after)) << "k " << k;
                EXPECT_TRUE(ranked(everything(true))) << "k " << k;
                return fired && !HasFailure();
            });
        }
    }
    EXPECT_TRUE(cutShort) << "no read was cut short";
    DDS_WriteParams_t_finalize(&params);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber_, reader), DDS_RETCODE_OK);
}

/*
 * A loan of everything, read or taken unarmed, goes back armed: a return that fails leaves the loan outstanding and
 * returnable; once back, the samples are read, or gone when taken.
 */
TEST_F(DdsReaderOperations, ALoanThatFailsToGoBackStaysReturnable)
{
    for (DDS_DataReader *reader : {keyed_, keyedText_, text_}) {
        const Kind kind = kindOf(reader);
        for (const bool take : {false, true}) {
            for (const bool exhaustion : {false, true}) {
                SCOPED_TRACE(std::string(nameOf(kind)) + (take ? ", take" : ", read") +
                             (exhaustion ? ", exhaustion" : ", one failure"));
                FailingHeap_sweep([&](uint64_t k) {
                    refill(reader);
                    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
                    DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
                    void **received = nullptr;
                    DDS_Long count = 0;
                    EXPECT_EQ(DDS_DataReader_read_or_take_untypedI(
                                  reader, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr,
                                  elementSizeOf(kind), -1, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK,
                                  take ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE),
                              DDS_RETCODE_OK);
                    DDS_ReturnCode_t result;
                    bool fired;
                    {
                        FailingHeapScope scope(k, exhaustion);
                        result = DDS_DataReader_return_loan_untypedI(reader, received, count, &infos);
                        fired = scope.end();
                    }
                    EXPECT_TRUE(result == DDS_RETCODE_OK || fired) << "k " << k << ": " << result;
                    if (result != DDS_RETCODE_OK) {
                        EXPECT_TRUE(loansOutstanding(reader)) << "k " << k;
                        EXPECT_EQ(DDS_DataReader_return_loan_untypedI(reader, received, count, &infos), DDS_RETCODE_OK);
                    }
                    EXPECT_FALSE(loansOutstanding(reader)) << "k " << k;
                    EXPECT_EQ(DDS_SampleInfoSeq_get_length(&infos), 0) << "k " << k;
                    DDS_SampleInfoSeq_finalize(&infos);
                    std::vector<Held> expected;
                    for (const std::string &value : knownValues(kind)) {
                        if (!take) {
                            expected.push_back({instanceOf(kind, value), value, kRead});
                        }
                    }
                    std::sort(expected.begin(), expected.end());
                    EXPECT_EQ(contents(reader, false), expected) << "k " << k;
                    return fired && !HasFailure();
                });
            }
        }
    }
}

/*
 * The key of an instance, into a holder of the keyed string type whose key copy allocates: a success gives the key,
 * a failure comes from a failed allocation; either way the reader's samples stay as they were, none read.
 */
TEST_F(DdsReaderOperations, AKeyLookUpThatFailsLeavesTheReaderAsItWas)
{
    const DDS_InstanceHandle_t handle = instanceHandle(keyedText_);
    ASSERT_NE(handle.kind, 0);
    refill(keyedText_);
    for (const bool exhaustion : {false, true}) {
        SCOPED_TRACE(exhaustion ? "exhaustion" : "one failure");
        const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            DDS_KeyedString holder = {nullptr, nullptr};
            DDS_ReturnCode_t result;
            bool fired;
            {
                FailingHeapScope scope(k, exhaustion);
                result = DDS_DataReader_get_key_value_untypedI(keyedText_, &holder, &handle);
                fired = scope.end();
            }
            EXPECT_TRUE(result == DDS_RETCODE_OK || fired) << "k " << k << ": " << result;
            if (result == DDS_RETCODE_OK) {
                EXPECT_STREQ(holder.key, "1") << "k " << k;
            }
            DDS_String_free(holder.key);
            DDS_String_free(holder.value);
            return fired && !HasFailure();
        });
        EXPECT_GT(reached, 0u);
    }
    EXPECT_EQ(contents(keyedText_, false), heldAfter(Kind::KeyedText, kReadCases[0], false, {}));
}

} // namespace
