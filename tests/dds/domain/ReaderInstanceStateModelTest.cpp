#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <deque>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "FactoryParticipantFixture.h"
#include "PairTypePlugin.h"
#include "ReaderInstanceModel.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/SampleInfo.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "pres/psservice/PsReader.h"

namespace {

/*
 * A seeded random run of writes (some with a source timestamp), disposes and unregisters from two writers over
 * four keys, fed to two readers of the keyed topic through their writer queues, with a writer leaving and coming
 * back now and then, beside reads and takes of every kind (all, one instance, the next instance) with random state
 * masks and lengths, copied, lent or lent and kept for a while: after every step each reader's samples and sample
 * information match a model of the instances it holds (sample, view and instance states, the generation counts and
 * ranks, valid data only for samples, source timestamps, one publication handle per writer, one instance handle per
 * key that gives its key back while the instance is held), and at the end each reader gives up what it holds.
 *
 * The model (ReaderInstanceModel.h) says what it keeps; beside it, a writer queue the application deletes leaves its
 * instances' states alone.
 *
 * The history of each reader is KEEP_LAST of its depth, or KEEP_ALL for depth 0.
 */
using InstanceModelParam = std::tuple<int, int>;

constexpr int kModelKeys = 4;
constexpr DDS_Long kModelCopies = 64;

constexpr DDS_GUID_t kModelWriters[2] = {{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 1, 2}},
                                         {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 0, 0, 1, 2}}};

/* One sample a read gave back, with its information. */
struct HeldRead {
    bool valid;
    PairSample data;
    DDS_SampleInfo info;
};

/* A loan the application holds on to for a while: what it must give back. */
struct HeldLoan {
    void **received = nullptr;
    DDS_Long count = 0;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
};

/* Gives the loan back when one is held; the result. */
DDS_ReturnCode_t HeldLoan_return(DDS_DataReader *reader, HeldLoan *loan)
{
    if (loan->count == 0)
        return DDS_RETCODE_OK;
    const DDS_ReturnCode_t result =
        DDS_DataReader_return_loan_untypedI(reader, loan->received, loan->count, &loan->infos);
    DDS_SampleInfoSeq_finalize(&loan->infos);
    *loan = HeldLoan();
    return result;
}

class ReaderInstanceStateModelTest : public FactoryParticipantFixture,
                                     public ::testing::WithParamInterface<InstanceModelParam> {
public:
    DDS_DataReader *makeReader(int depth)
    {
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        EXPECT_EQ(DDS_Subscriber_get_default_datareader_qos_w_topic_name(subscribers[0], &qos, "Keyed"),
                  DDS_RETCODE_OK);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = depth == 0 ? DDS_KEEP_ALL_HISTORY_QOS : DDS_KEEP_LAST_HISTORY_QOS;
        qos.history.depth = depth == 0 ? 1 : depth;
        /*
         * A writer that leaves and comes back is its writer queue made anew under the same GUID, which numbers its
         * samples from 1 again: a reader that filters redundant samples would take them for copies of those it had,
         * and the model knows no such copies.
         */
        DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.data_reader.state.filter_redundant_samples",
                                                 "false", DDS_BOOLEAN_FALSE);
        DDS_DataReader *made = DDS_Subscriber_create_datareader(subscribers[0], &topic->description, &qos, nullptr, 0);
        DDS_DataReaderQos_finalize(&qos);
        return made;
    }

    /* The handle the readers give the key: its key hash, as every instance handle of this type. */
    static DDS_InstanceHandle_t handleOf(int32_t key, DDS_Long kind)
    {
        DDS_InstanceHandle_t handle = DDS_HANDLE_NIL;
        memset(handle.value, 0, sizeof(handle.value));
        handle.value[0] = (DDS_Octet)((uint32_t)key >> 24);
        handle.value[1] = (DDS_Octet)((uint32_t)key >> 16);
        handle.value[2] = (DDS_Octet)((uint32_t)key >> 8);
        handle.value[3] = (DDS_Octet)key;
        handle.length = 16;
        handle.kind = kind;
        return handle;
    }

    /*
     * Reads or takes through the operation (0 all, 1 one instance, 2 the next instance), lent (maximum 0) or copied;
     * the result and what came back, the loan returned.
     */
    DDS_ReturnCode_t readWith(DDS_DataReader *reader, int operation, bool lend, DDS_Long maxSamples,
                              const DDS_InstanceHandle_t &handle, DDS_UnsignedLong sampleStates,
                              DDS_UnsignedLong viewStates, DDS_UnsignedLong instanceStates, bool take,
                              std::vector<HeldRead> *got, HeldLoan *keep = nullptr)
    {
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        if (!lend)
            EXPECT_TRUE(DDS_SampleInfoSeq_set_maximum(&infos, kModelCopies));
        PairSample copies[kModelCopies];
        memset(copies, 0, sizeof(copies));
        DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
        void **received = nullptr;
        DDS_Long count = 0;
        const DDS_Long maximum = lend ? 0 : kModelCopies;
        void *buffer = lend ? nullptr : copies;
        const DDS_Boolean takeFlag = take ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        DDS_ReturnCode_t result;
        if (operation == 0) {
            result = DDS_DataReader_read_or_take_untypedI(reader, &isLoan, &received, &count, &infos, 0, maximum,
                                                          DDS_BOOLEAN_TRUE, buffer, sizeof(PairSample), maxSamples,
                                                          sampleStates, viewStates, instanceStates, takeFlag);
        } else if (operation == 1) {
            result = DDS_DataReader_read_or_take_instance_untypedI(
                reader, &isLoan, &received, &count, &infos, 0, maximum, DDS_BOOLEAN_TRUE, buffer, sizeof(PairSample),
                maxSamples, &handle, nullptr, sampleStates, viewStates, instanceStates, takeFlag);
        } else {
            result = DDS_DataReader_read_or_take_next_instance_untypedI(
                reader, &isLoan, &received, &count, &infos, 0, maximum, DDS_BOOLEAN_TRUE, buffer, sizeof(PairSample),
                maxSamples, &handle, sampleStates, viewStates, instanceStates, takeFlag);
        }
        if (result == DDS_RETCODE_OK) {
            for (DDS_Long i = 0; i < count; ++i) {
                const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(&infos, i);
                HeldRead each = {info->valid_data != 0, {0, 0}, *info};
                if (each.valid)
                    each.data = lend ? *static_cast<const PairSample *>(received[i]) : copies[i];
                got->push_back(each);
            }
            if (lend && keep != nullptr) {
                keep->received = received;
                keep->count = count;
                keep->infos = infos;
                return result;
            }
            if (lend)
                EXPECT_EQ(DDS_DataReader_return_loan_untypedI(reader, received, count, &infos), DDS_RETCODE_OK);
        }
        DDS_SampleInfoSeq_finalize(&infos);
        return result;
    }
};

/* The key a handle of this type names: its first four octets, the key in network order. */
int32_t NavigationKeyOf(const DDS_InstanceHandle_t &handle)
{
    uint32_t key = 0;
    for (int b = 0; b < 4; ++b)
        key = (key << 8) | handle.value[b];
    return (int32_t)key;
}

/* One seeded run over two fresh readers of the depths given, both deleted at the end. */
void runModel(ReaderInstanceStateModelTest *test, uint32_t seed, const int (&depths)[2])
{
    std::mt19937 random(seed);
    DDS_DataReader *readers[2] = {test->makeReader(depths[0]), test->makeReader(depths[1])};
    ReaderModel models[2];
    struct OwnedQos {
        DDS_DataWriterQos qos;
        OwnedQos() { DDS_DataWriterQos_initialize(&qos); }
        ~OwnedQos() { DDS_DataWriterQos_finalize(&qos); }
    } owned;
    DDS_DataWriterQos &writerQos = owned.qos;
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos_w_topic_name(test->publishers[0], &writerQos, "Keyed"),
              DDS_RETCODE_OK);
    for (int r = 0; r < 2; ++r) {
        ASSERT_NE(readers[r], nullptr);
        models[r].depth = depths[r];
        for (const DDS_GUID_t &writer : kModelWriters)
            ASSERT_EQ(DDS_DataReader_assert_remote_writer_queue(readers[r], &writer, &writerQos), DDS_RETCODE_OK);
    }

    HeldLoan loans[2];
    /* A run that stops on a mismatch still gives its loans back, so that the fixture can delete the readers. */
    struct LoansBack {
        DDS_DataReader **readers;
        HeldLoan *loans;
        ~LoansBack()
        {
            for (int r = 0; r < 2; ++r)
                HeldLoan_return(readers[r], &loans[r]);
        }
    } loansBack = {readers, loans};
    std::map<int, std::string> publications;
    /* Gives back reader r's loan; what it took on that loan lets go of its instances. */
    auto returnLoan = [&](int r) {
        const DDS_ReturnCode_t result = HeldLoan_return(readers[r], &loans[r]);
        std::vector<int32_t> keys;
        for (const auto &each : models[r].onLoan)
            keys.push_back(each.first);
        models[r].onLoan.clear();
        for (int32_t k : keys)
            models[r].forgetIfDone(k);
        return result;
    };
    std::vector<std::string> history;
    auto trail = [&] {
        std::string text = "seed " + std::to_string(seed) + " depths " + std::to_string(depths[0]) + "/" +
                           std::to_string(depths[1]) + ", steps:\n";
        for (size_t i = 0; i < history.size(); ++i)
            text += "  " + std::to_string(i) + ": " + history[i] + "\n";
        return text;
    };
    /* The readers' instance handles carry a key hash made from the XCDR key. */
    const DDS_Long handleKind = 1;
    int32_t nextValue = 1;
    const int kSteps = 400;
    for (int step = 0; step < kSteps; ++step) {
        const int writer = (int)(random() % 2);
        const int32_t key = 1 + (int32_t)(random() % kModelKeys);
        const unsigned choice = random() % 20;
        const bool stamped = random() % 2 == 0;
        const DDS_Time_t stamp = {1000 + step, (DDS_UnsignedLong)(random() % 1000000000u)};
        DDS_WriteParams_t params;
        DDS_WriteParams_t_initialize(&params);
        if (stamped)
            params.source_timestamp = stamp;
        std::ostringstream op;
        if (choice < 7) {
            const PairSample sample = {key, nextValue};
            op << "w" << writer << " write " << key << "=" << nextValue << (stamped ? " stamped" : "");
            history.push_back(op.str());
            for (int r = 0; r < 2; ++r) {
                ASSERT_EQ(DDS_DataReader_add_sample_to_remote_writer_queue_untypedI(readers[r], &sample,
                                                                                    &kModelWriters[writer], &params),
                          DDS_RETCODE_OK)
                    << trail();
                models[r].onData(writer, key, nextValue, stamped, stamp);
            }
            ++nextValue;
        } else if (choice < 10) {
            const bool dispose = choice < 9;
            op << "w" << writer << (dispose ? " dispose " : " unregister ") << key;
            history.push_back(op.str());
            params.handle = ReaderInstanceStateModelTest::handleOf(key, handleKind);
            for (int r = 0; r < 2; ++r) {
                ASSERT_EQ(DDS_DataReader_add_dispose_or_unregister_to_remote_writer_queue(
                              readers[r], &kModelWriters[writer], &params,
                              dispose ? PRES_PS_READER_ADD_SAMPLE_DISPOSE : PRES_PS_READER_ADD_SAMPLE_UNREGISTER),
                          DDS_RETCODE_OK)
                    << trail();
                if (dispose)
                    models[r].onDispose(writer, key, stamped, stamp);
                else
                    models[r].onUnregister(writer, key, stamped, stamp);
            }
        } else if (choice == 10) {
            DDS_WriteParams_t_finalize(&params);
            history.push_back("w" + std::to_string(writer) + " leaves and comes back");
            for (int r = 0; r < 2; ++r) {
                ASSERT_EQ(DDS_DataReader_delete_remote_writer_queue(readers[r], &kModelWriters[writer]), DDS_RETCODE_OK)
                    << trail();
                ASSERT_EQ(DDS_DataReader_assert_remote_writer_queue(readers[r], &kModelWriters[writer], &writerQos),
                          DDS_RETCODE_OK)
                    << trail();
                models[r].onWriterGone(writer);
            }
            continue;
        } else {
            DDS_WriteParams_t_finalize(&params);
            const int r = (int)(random() % 2);
            const int operation = (int)(random() % 3);
            const bool take = random() % 3 == 0;
            const bool lend = random() % 2 == 0;
            /* A lent read may keep its loan until a later read of the same reader gives it back. */
            const bool hold = lend && random() % 3 == 0;
            ASSERT_EQ(returnLoan(r), DDS_RETCODE_OK) << trail();
            const DDS_Long maxSamples = random() % 3 == 0 ? (DDS_Long)(1 + random() % 3) : DDS_LENGTH_UNLIMITED;
            auto maskOf = [&](DDS_UnsignedLong all) {
                return random() % 2 == 0 ? DDS_ANY_STATE_MASK : (DDS_UnsignedLong)(1 + random() % all);
            };
            const DDS_UnsignedLong sampleStates = maskOf(3);
            const DDS_UnsignedLong viewStates = maskOf(3);
            const DDS_UnsignedLong instanceStates = maskOf(7);
            ReaderModel &model = models[r];
            /* Instance reads name a held instance (or a next-instance read none, or the one of a key). */
            int32_t named = 0;
            if (operation == 1 && model.instances.empty())
                continue;
            if (operation == 1) {
                auto it = model.instances.begin();
                std::advance(it, random() % model.instances.size());
                named = it->first;
            } else if (operation == 2 && random() % 2 == 0) {
                named = 1 + (int32_t)(random() % kModelKeys);
            }
            op << "r" << r << " " << (take ? "take" : "read")
               << (operation == 0   ? ""
                   : operation == 1 ? "_instance"
                                    : "_next_instance")
               << " of " << named
               << (hold   ? " lent and kept"
                   : lend ? " lent"
                          : " copied")
               << " max " << maxSamples << " masks " << std::hex << sampleStates << "/" << viewStates << "/"
               << instanceStates;
            history.push_back(op.str());

            std::vector<HeldRead> got;
            const DDS_InstanceHandle_t handle =
                named == 0 ? DDS_HANDLE_NIL : ReaderInstanceStateModelTest::handleOf(named, handleKind);
            const DDS_ReturnCode_t result =
                test->readWith(readers[r], operation, lend, maxSamples, handle, sampleStates, viewStates,
                               instanceStates, take, &got, hold ? &loans[r] : nullptr);
            history.back() += " -> " + std::to_string(result) + ":";
            for (const HeldRead &g : got)
                history.back() += " " + std::to_string(g.info.instance_handle.value[3]) + "/" +
                                  (g.valid ? std::to_string(g.data.value) : std::string("x"));
            std::vector<ModelRead> reads;
            for (const HeldRead &g : got) {
                ASSERT_EQ(g.info.instance_handle.length, 16) << trail();
                const int32_t k = NavigationKeyOf(g.info.instance_handle);
                if (g.valid)
                    ASSERT_EQ(g.data.key, k) << trail();
                reads.push_back({g.valid, k, g.data.value, g.info});
            }
            const ModelReadAsk ask = {operation,  named,        take,       lend,          hold,
                                      maxSamples, sampleStates, viewStates, instanceStates};
            ReaderModel_checkRead(
                &model, ask, (size_t)kModelCopies, result, reads, &publications,
                [&](int32_t k) { return ReaderInstanceStateModelTest::handleOf(k, handleKind); }, trail);
            if (::testing::Test::HasFatalFailure())
                return;
            continue;
        }
        DDS_WriteParams_t_finalize(&params);

        /* Every key's handle gives the key back exactly while its instance is held. */
        {
            for (int r = 0; r < 2; ++r) {
                for (int32_t k = 1; k <= kModelKeys; ++k) {
                    /* This type's key is its key hash: the holder takes all sixteen octets, the key first. */
                    int32_t holder[4] = {-1, -1, -1, -1};
                    const DDS_InstanceHandle_t handle = ReaderInstanceStateModelTest::handleOf(k, handleKind);
                    const DDS_ReturnCode_t result = DDS_DataReader_get_key_value_untypedI(readers[r], holder, &handle);
                    if (models[r].instances.count(k) != 0) {
                        ASSERT_EQ(result, DDS_RETCODE_OK) << "reader " << r << " key " << k << "\n" << trail();
                        ASSERT_EQ(holder[0], k) << trail();
                    } else {
                        ASSERT_EQ(result, DDS_RETCODE_BAD_PARAMETER) << "reader " << r << " key " << k << "\n"
                                                                     << trail();
                    }
                }
            }
        }
    }

    /* At the end every reader gives up exactly what its model holds, and then nothing. */
    for (int r = 0; r < 2; ++r) {
        EXPECT_EQ(returnLoan(r), DDS_RETCODE_OK) << trail();
        std::vector<HeldRead> got;
        const DDS_ReturnCode_t result =
            test->readWith(readers[r], 0, true, DDS_LENGTH_UNLIMITED, DDS_HANDLE_NIL, DDS_ANY_STATE_MASK,
                           DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, true, &got);
        size_t held = 0;
        for (const auto &each : models[r].instances)
            held += each.second.samples.size();
        EXPECT_EQ(got.size(), held) << trail();
        EXPECT_EQ(result, held == 0 ? DDS_RETCODE_NO_DATA : DDS_RETCODE_OK) << trail();
        std::vector<HeldRead> after;
        EXPECT_EQ(test->readWith(readers[r], 0, true, DDS_LENGTH_UNLIMITED, DDS_HANDLE_NIL, DDS_ANY_STATE_MASK,
                                 DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, true, &after),
                  DDS_RETCODE_NO_DATA);
        EXPECT_EQ(DDS_Subscriber_delete_datareader(test->subscribers[0], readers[r]), DDS_RETCODE_OK);
    }
}

/*
 * An instance without writers whose last samples were taken is forgotten: a later sample starts it afresh, with
 * generation counts of 0, and its handle names nothing until then. The same must hold when the take was lent and
 * the loan comes back only after the instance lost its writers, or after the take.
 */
TEST_F(ReaderInstanceStateModelTest, AnInstanceTakenEmptyOnLoanIsForgottenWhenTheLoanReturns)
{
    struct Case {
        const char *what;
        bool keepLoan;
        bool unregisterDuringLoan;
    } cases[] = {
        {"loan returned at once", false, false},
        {"loan returned after the take", true, false},
        {"loan returned after the unregister", true, true},
    };
    DDS_DataWriterQos writerQos;
    DDS_DataWriterQos_initialize(&writerQos);
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos_w_topic_name(publishers[0], &writerQos, "Keyed"),
              DDS_RETCODE_OK);
    const DDS_InstanceHandle_t handle = handleOf(1, 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DDS_DataReader *reader = makeReader(0);
        ASSERT_NE(reader, nullptr);
        ASSERT_EQ(DDS_DataReader_assert_remote_writer_queue(reader, &kModelWriters[0], &writerQos), DDS_RETCODE_OK);
        DDS_WriteParams_t params;
        DDS_WriteParams_t_initialize(&params);
        params.handle = handle;
        const PairSample sample = {1, 7};
        auto unregister = [&] {
            ASSERT_EQ(DDS_DataReader_add_dispose_or_unregister_to_remote_writer_queue(
                          reader, &kModelWriters[0], &params, PRES_PS_READER_ADD_SAMPLE_UNREGISTER),
                      DDS_RETCODE_OK);
        };
        /* Disposed once, then alive again: the generation counts a forgotten instance must not keep. */
        ASSERT_EQ(
            DDS_DataReader_add_sample_to_remote_writer_queue_untypedI(reader, &sample, &kModelWriters[0], &params),
            DDS_RETCODE_OK);
        ASSERT_EQ(DDS_DataReader_add_dispose_or_unregister_to_remote_writer_queue(reader, &kModelWriters[0], &params,
                                                                                  PRES_PS_READER_ADD_SAMPLE_DISPOSE),
                  DDS_RETCODE_OK);
        ASSERT_EQ(
            DDS_DataReader_add_sample_to_remote_writer_queue_untypedI(reader, &sample, &kModelWriters[0], &params),
            DDS_RETCODE_OK);
        if (!c.unregisterDuringLoan)
            unregister();
        HeldLoan loan;
        std::vector<HeldRead> got;
        ASSERT_EQ(readWith(reader, 0, true, DDS_LENGTH_UNLIMITED, DDS_HANDLE_NIL, DDS_ANY_STATE_MASK,
                           DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, true, &got, c.keepLoan ? &loan : nullptr),
                  DDS_RETCODE_OK);
        if (c.unregisterDuringLoan) {
            unregister();
            /* The unregister's change comes after the take: take it too. */
            std::vector<HeldRead> change;
            ASSERT_EQ(readWith(reader, 0, true, DDS_LENGTH_UNLIMITED, DDS_HANDLE_NIL, DDS_ANY_STATE_MASK,
                               DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, true, &change),
                      DDS_RETCODE_OK);
        }
        ASSERT_EQ(HeldLoan_return(reader, &loan), DDS_RETCODE_OK);

        int32_t holder[4] = {};
        EXPECT_EQ(DDS_DataReader_get_key_value_untypedI(reader, holder, &handle), DDS_RETCODE_BAD_PARAMETER);
        ASSERT_EQ(
            DDS_DataReader_add_sample_to_remote_writer_queue_untypedI(reader, &sample, &kModelWriters[0], &params),
            DDS_RETCODE_OK);
        got.clear();
        ASSERT_EQ(readWith(reader, 0, true, DDS_LENGTH_UNLIMITED, DDS_HANDLE_NIL, DDS_ANY_STATE_MASK,
                           DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, true, &got),
                  DDS_RETCODE_OK);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].info.disposed_generation_count, 0);
        EXPECT_EQ(got[0].info.no_writers_generation_count, 0);
        EXPECT_EQ(got[0].info.view_state, kModelNew);
        DDS_WriteParams_t_finalize(&params);
        EXPECT_EQ(DDS_Subscriber_delete_datareader(subscribers[0], reader), DDS_RETCODE_OK);
    }
    DDS_DataWriterQos_finalize(&writerQos);
}

/*
 * read_next_instance and take_next_instance, started from the nil handle and then given each time the handle of the
 * instance they returned last, visit every instance once, in handle order (this type's handle is its key in network
 * order, so key 0 is sixteen zero octets and key -1 comes last): also instances made, disposed, taken empty and
 * forgotten between two calls, and when the handle given names an instance forgotten meanwhile.
 */
TEST_F(ReaderInstanceStateModelTest, NextInstanceWalksEveryInstanceOnceInHandleOrder)
{
    /* After the walk returned afterKey: w writes, d disposes, u unregisters, t takes every sample of key. */
    struct Change {
        int32_t afterKey;
        char what;
        int32_t key;
    };
    struct Case {
        const char *what;
        std::vector<int32_t> keys;
        std::vector<Change> changes;
        std::vector<int32_t> visited;
    };
    const Case cases[] = {
        {"the nil handle starts below every instance", {5, -1, 0, 1}, {}, {0, 1, 5, -1}},
        {"only key 0", {0}, {}, {0}},
        {"instances made between calls are visited when above the last",
         {0, 2, 6, -1},
         {{2, 'w', 1}, {2, 'w', 4}},
         {0, 2, 4, 6, -1}},
        {"disposed ahead, forgotten behind and forgotten as the last returned",
         {0, 2, 6, -1},
         {{2, 'd', -1}, {2, 'u', 0}, {2, 't', 0}, {6, 'u', 6}, {6, 't', 6}},
         {0, 2, 6, -1}},
    };
    DDS_DataWriterQos writerQos;
    DDS_DataWriterQos_initialize(&writerQos);
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos_w_topic_name(publishers[0], &writerQos, "Keyed"),
              DDS_RETCODE_OK);
    for (const Case &c : cases) {
        for (int mode = 0; mode < 4; ++mode) {
            const bool take = (mode & 1) != 0;
            const bool lend = (mode & 2) != 0;
            SCOPED_TRACE(std::string(c.what) + (take ? ", take" : ", read") + (lend ? " lent" : " copied"));
            DDS_DataReader *reader = makeReader(0);
            ASSERT_NE(reader, nullptr);
            ASSERT_EQ(DDS_DataReader_assert_remote_writer_queue(reader, &kModelWriters[0], &writerQos), DDS_RETCODE_OK);
            int32_t nextValue = 1;
            auto apply = [&](char what, int32_t key) {
                DDS_WriteParams_t params;
                DDS_WriteParams_t_initialize(&params);
                params.handle = handleOf(key, 1);
                if (what == 'w') {
                    const PairSample sample = {key, nextValue++};
                    EXPECT_EQ(DDS_DataReader_add_sample_to_remote_writer_queue_untypedI(reader, &sample,
                                                                                        &kModelWriters[0], &params),
                              DDS_RETCODE_OK);
                } else if (what == 'd' || what == 'u') {
                    EXPECT_EQ(
                        DDS_DataReader_add_dispose_or_unregister_to_remote_writer_queue(
                            reader, &kModelWriters[0], &params,
                            what == 'd' ? PRES_PS_READER_ADD_SAMPLE_DISPOSE : PRES_PS_READER_ADD_SAMPLE_UNREGISTER),
                        DDS_RETCODE_OK);
                } else {
                    std::vector<HeldRead> taken;
                    EXPECT_EQ(readWith(reader, 1, false, DDS_LENGTH_UNLIMITED, params.handle, DDS_ANY_STATE_MASK,
                                       DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, true, &taken),
                              DDS_RETCODE_OK);
                }
                DDS_WriteParams_t_finalize(&params);
            };
            for (int32_t key : c.keys)
                apply('w', key);
            std::vector<int32_t> visited;
            DDS_InstanceHandle_t previous = DDS_HANDLE_NIL;
            for (size_t step = 0; step <= c.visited.size(); ++step) {
                std::vector<HeldRead> got;
                const DDS_ReturnCode_t result =
                    readWith(reader, 2, lend, DDS_LENGTH_UNLIMITED, previous, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK,
                             DDS_ANY_STATE_MASK, take, &got);
                if (result == DDS_RETCODE_NO_DATA)
                    break;
                ASSERT_EQ(result, DDS_RETCODE_OK);
                ASSERT_FALSE(got.empty());
                const DDS_InstanceHandle_t handle = got[0].info.instance_handle;
                const int32_t key = NavigationKeyOf(handle);
                for (const HeldRead &g : got) {
                    EXPECT_EQ(memcmp(&g.info.instance_handle, &handle, sizeof(handle)), 0) << "one instance a call";
                    if (g.valid)
                        EXPECT_EQ(g.data.key, key);
                }
                EXPECT_EQ(handle.kind, 1);
                visited.push_back(key);
                previous = handle;
                for (const Change &change : c.changes) {
                    if (change.afterKey == key)
                        apply(change.what, change.key);
                }
            }
            EXPECT_EQ(visited, c.visited);
            EXPECT_EQ(DDS_Subscriber_delete_datareader(subscribers[0], reader), DDS_RETCODE_OK);
        }
    }
    DDS_DataWriterQos_finalize(&writerQos);
}

/*
 * A read or take by instance or of the next instance clears the reader's data-available status like any read, also
 * when it finds nothing the masks select; one that names an instance the reader does not hold fails and leaves it.
 */
TEST_F(ReaderInstanceStateModelTest, InstanceReadsClearDataAvailableUnlessTheInstanceIsUnknown)
{
    struct Case {
        const char *what;
        int operation; /* 1 one instance, 2 the next instance */
        int32_t named; /* 0: the nil handle */
        DDS_UnsignedLong sampleStates;
        DDS_ReturnCode_t result;
        bool stillAvailable;
    } cases[] = {
        {"the instance held", 1, 1, DDS_ANY_STATE_MASK, DDS_RETCODE_OK, false},
        {"the instance held, nothing of it selected", 1, 1, 1 /* read */, DDS_RETCODE_NO_DATA, false},
        {"an instance not held", 1, 9, DDS_ANY_STATE_MASK, DDS_RETCODE_BAD_PARAMETER, true},
        {"the next instance from nil", 2, 0, DDS_ANY_STATE_MASK, DDS_RETCODE_OK, false},
        {"the next instance after the last", 2, 1, DDS_ANY_STATE_MASK, DDS_RETCODE_NO_DATA, false},
        {"the next instance from nil, nothing selected", 2, 0, 1 /* read */, DDS_RETCODE_NO_DATA, false},
    };
    DDS_DataWriterQos writerQos;
    DDS_DataWriterQos_initialize(&writerQos);
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos_w_topic_name(publishers[0], &writerQos, "Keyed"),
              DDS_RETCODE_OK);
    for (const Case &c : cases) {
        for (bool take : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (take ? ", take" : ", read"));
            DDS_DataReader *reader = makeReader(0);
            ASSERT_NE(reader, nullptr);
            ASSERT_EQ(DDS_DataReader_assert_remote_writer_queue(reader, &kModelWriters[0], &writerQos), DDS_RETCODE_OK);
            DDS_WriteParams_t params;
            DDS_WriteParams_t_initialize(&params);
            const PairSample sample = {1, 10};
            ASSERT_EQ(
                DDS_DataReader_add_sample_to_remote_writer_queue_untypedI(reader, &sample, &kModelWriters[0], &params),
                DDS_RETCODE_OK);
            DDS_WriteParams_t_finalize(&params);
            ASSERT_NE(DDS_Entity_get_status_changes(&reader->entity) & DDS_DATA_AVAILABLE_STATUS, 0u);
            std::vector<HeldRead> got;
            const DDS_InstanceHandle_t handle = c.named == 0 ? DDS_HANDLE_NIL : handleOf(c.named, 1);
            EXPECT_EQ(readWith(reader, c.operation, true, DDS_LENGTH_UNLIMITED, handle, c.sampleStates,
                               DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, take, &got),
                      c.result);
            EXPECT_EQ((DDS_Entity_get_status_changes(&reader->entity) & DDS_DATA_AVAILABLE_STATUS) != 0,
                      c.stillAvailable);
            EXPECT_EQ(DDS_Subscriber_delete_datareader(subscribers[0], reader), DDS_RETCODE_OK);
        }
    }
    DDS_DataWriterQos_finalize(&writerQos);
}

/* Parameters: the depths of the two readers; each case runs the same seeds. */
TEST_P(ReaderInstanceStateModelTest, ReadsAndTakesSeeTheInstancesTheWritersMade)
{
    const int depths[2] = {std::get<0>(GetParam()), std::get<1>(GetParam())};
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        runModel(this, seed, depths);
        if (HasFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Histories, ReaderInstanceStateModelTest,
                         ::testing::Values(InstanceModelParam{0, 1}, InstanceModelParam{1, 3},
                                           InstanceModelParam{3, 0}));

} // namespace
