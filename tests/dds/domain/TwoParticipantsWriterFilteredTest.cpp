/*
 * Reliable readers of content-filtered topics of the predefined keyed octets,
 * in a participant of their own, behind a writer that filters for them on its
 * side, over loopback behind the lossy test transport: each sample's first
 * octet is what the filters compare ("value[0] >= %0"). Every sample a
 * reader's filter passes reaches it once, in the order written per instance,
 * and none it fails; what the writer leaves out for a reader must never hold
 * back what follows, also when the datagrams that tell so are lost, and for a
 * reader that joins late and is given the writer's history. A writer with
 * fewer filter slots than readers, or that cannot evaluate a reader's filter,
 * sends that reader everything and leaves the filtering to it.
 */
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdlib.h>

#include <map>
#include <string>
#include <vector>

#include "FilteredLossyPair.h"
#include "KeyedOctetsLoopback.h"
#include "LossyParticipant.h"
#include "dds/domain/BuiltinTypes.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/domain/ContentFilter.h"
#include "dds/domain/ContentFilteredTopic.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantGroups.h"
#include "dds/domain/DomainParticipantTopics.h"
#include "dds/domain/Entity.h"
#include "dds/domain/Publisher.h"
#include "dds/domain/Subscriber.h"
#include "dds/infrastructure/String.h"
#include "pres/participant/Participant.h"
#include "support/MatchedCounts.h"
#include "support/Representations.h"
#include "support/TestDomain.h"

namespace two_participants_writer_filtered {

const char *const kType = "DDS::KeyedOctets";
const char *const kKeys[] = {"k0", "k1", "k2"};
const int kKeyCount = 3;

/* A filter class "value[0] >= %0" over keyed octets; with failCompile its compile refuses every expression. */
template <bool failCompile>
struct FirstOctetAtLeast {
    static DDS_ReturnCode_t compile(void *, void **compileData, const char *, const DDS_StringSeq *parameters,
                                    const DDS_TypeCode *, const char *, void *)
    {
        DDS_StringSeq *given = const_cast<DDS_StringSeq *>(parameters);
        if (failCompile || DDS_StringSeq_get_length(given) != 1)
            return DDS_RETCODE_BAD_PARAMETER;
        *compileData = reinterpret_cast<void *>(static_cast<intptr_t>(atoi(*DDS_StringSeq_get_reference(given, 0))));
        return DDS_RETCODE_OK;
    }
    static DDS_Boolean evaluate(void *, void *compileData, const void *sample, const DDS_FilterSampleInfo *)
    {
        const DDS_KeyedOctets *octets = static_cast<const DDS_KeyedOctets *>(sample);
        return octets->length > 0 && octets->value[0] >= static_cast<int32_t>(reinterpret_cast<intptr_t>(compileData));
    }
    static void finalize(void *, void *) {}
    static bool registerWith(DDS_DomainParticipant *participant, const char *name)
    {
        DDS_ContentFilter filter;
        memset(&filter, 0, sizeof(filter));
        filter.compile = compile;
        filter.evaluate = evaluate;
        filter.finalize = finalize;
        return DDS_ContentFilter_register_filter(participant, name, &filter, nullptr, nullptr, nullptr, 0) ==
               DDS_RETCODE_OK;
    }
};

/* One filtered reader: its filter class and threshold, and whether it joins after the writes, durable. */
struct ReaderCase {
    const char *filterClass;
    int threshold;
    bool lateDurable;
};

class TwoParticipantsWriterFiltered : public FilteredLossyPairTest {
protected:
    /* Both sides, each with the topic and its group; the custom filter classes registered as the case asks. */
    void makeSides(uint32_t seed, bool writerKnowsCustom = false, bool writerCompileFails = false)
    {
        const DDS_Long domain = TestDomain_for("TwoParticipantsWriterFiltered");
        ASSERT_GE(domain, 0);
        ASSERT_NO_FATAL_FAILURE(LossyParticipant_createPair(sides, factory, domain, seed, "WriterFiltered", kType,
                                                            DDS_KeyedOctetsTypeSupport_register_type));
        ASSERT_TRUE(FirstOctetAtLeast<false>::registerWith(sides[1].participant, "FirstOctet"));
        if (writerKnowsCustom) {
            if (writerCompileFails)
                ASSERT_TRUE(FirstOctetAtLeast<true>::registerWith(sides[0].participant, "FirstOctet"));
            else
                ASSERT_TRUE(FirstOctetAtLeast<false>::registerWith(sides[0].participant, "FirstOctet"));
        }
    }

    /* A filtered topic of the reader's side through "value[0] >= threshold" of the class; null when not made. */
    DDS_ContentFilteredTopic *makeFilteredTopic(const char *filterClass, int threshold)
    {
        return makeFirstOctetTopic("WriterFiltered" + std::to_string(filtered.size()), threshold, filterClass);
    }

    DDS_DataReader *makeReader(const ReaderCase &each)
    {
        DDS_ContentFilteredTopic *topic = makeFilteredTopic(each.filterClass, each.threshold);
        if (topic == nullptr)
            return nullptr;
        readerMatched.emplace_back(new MatchedCounts());
        return KeyedOctets_makeReader(
            sides[1].subscriber, &topic->description, readerMatched.back().get(), [&](DDS_DataReaderQos &qos) {
                if (each.lateDurable)
                    qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
                TestQos_setRepresentations(&qos.representation,
                                           {DDS_XCDR_DATA_REPRESENTATION, DDS_XCDR2_DATA_REPRESENTATION});
            });
    }

    DDS_DataWriter *makeWriter(DDS_Long filterSlots, DDS_RefilterQosPolicyKind refilter = DDS_NONE_REFILTER_QOS,
                               DDS_DataRepresentationId_t representation = DDS_XCDR_DATA_REPRESENTATION)
    {
        return KeyedOctets_makeReliableWriter(sides[0].publisher, sides[0].topic, &writerMatched,
                                              [&](DDS_DataWriterQos &qos) {
                                                  qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
                                                  qos.reliability.max_blocking_time = {30, 0};
                                                  qos.writer_resource_limits.max_remote_reader_filters = filterSlots;
                                                  qos.history.refilter = refilter;
                                                  TestQos_setRepresentations(&qos.representation, {representation});
                                              });
    }

    /* Sample n of instance n % 3, its first octet n % 256. */
    static bool writeAll(DDS_DataWriter *writer, int count)
    {
        for (int n = 0; n < count; ++n) {
            if (KeyedOctets_write(writer, kKeys[n % kKeyCount], (uint32_t)n) != DDS_RETCODE_OK)
                return false;
        }
        return true;
    }

    static std::map<std::string, std::vector<uint32_t>> expectedOf(int threshold, int count)
    {
        std::map<std::string, std::vector<uint32_t>> expected;
        for (int n = 0; n < count; ++n) {
            if (n % 256 >= threshold)
                expected[kKeys[n % kKeyCount]].push_back((uint32_t)n);
        }
        return expected;
    }

    static size_t sizeOf(const std::map<std::string, std::vector<uint32_t>> &byKey)
    {
        size_t size = 0;
        for (const auto &each : byKey)
            size += each.second.size();
        return size;
    }

    /*
     * Writes count samples with the readers of the cases made, those not late before the writes and the late ones
     * after; each reader must take exactly what its filter passes, in order per instance.
     */
    void expectEachReaderGetsWhatPasses(const std::vector<ReaderCase> &cases, DDS_Long filterSlots, int count,
                                        DDS_RefilterQosPolicyKind refilter = DDS_NONE_REFILTER_QOS,
                                        DDS_DataRepresentationId_t representation = DDS_XCDR_DATA_REPRESENTATION)
    {
        std::vector<DDS_DataReader *> readers(cases.size(), nullptr);
        for (size_t r = 0; r < cases.size(); ++r) {
            if (!cases[r].lateDurable) {
                readers[r] = makeReader(cases[r]);
                ASSERT_NE(readers[r], nullptr) << r;
            }
        }
        DDS_DataWriter *writer = makeWriter(filterSlots, refilter, representation);
        ASSERT_NE(writer, nullptr);
        size_t early = 0;
        for (const ReaderCase &each : cases)
            early += each.lateDurable ? 0 : 1;
        ASSERT_TRUE(KeyedOctets_eventually([&] { return writerMatched.writer == (int)early; }, 60));
        ASSERT_TRUE(writeAll(writer, count));
        for (size_t r = 0; r < cases.size(); ++r) {
            if (cases[r].lateDurable) {
                readers[r] = makeReader(cases[r]);
                ASSERT_NE(readers[r], nullptr) << r;
            }
        }
        for (size_t r = 0; r < cases.size(); ++r) {
            SCOPED_TRACE(testing::Message() << "reader " << r << " " << cases[r].filterClass
                                            << " >= " << cases[r].threshold << (cases[r].lateDurable ? " late" : ""));
            const std::map<std::string, std::vector<uint32_t>> expected = expectedOf(cases[r].threshold, count);
            std::vector<KeyedOctetsHeld> took;
            KeyedOctets_eventually(
                [&] {
                    KeyedOctets_readOrTake(readers[r], true, &took);
                    return sizeOf(KeyedOctets_numbersByKey(took)) >= sizeOf(expected);
                },
                60);
            /* Whatever else would come, comes with the writer's next heartbeats. */
            KeyedOctets_pause(0.3);
            KeyedOctets_readOrTake(readers[r], true, &took);
            EXPECT_EQ(KeyedOctets_numbersByKey(took), expected);
        }
        /*
         * A sample every filter passes, after a tail that some readers filter out: it is delivered only once the
         * reader has learned that the samples before it are not for it.
         */
        const int last = (count / 256 + 1) * 256 - 1;
        ASSERT_EQ(KeyedOctets_write(writer, kKeys[last % kKeyCount], (uint32_t)last), DDS_RETCODE_OK);
        for (size_t r = 0; r < cases.size(); ++r) {
            SCOPED_TRACE(testing::Message() << "reader " << r << " after the tail");
            const std::vector<KeyedOctetsHeld> took = KeyedOctets_takeUntil(readers[r], 1);
            ASSERT_EQ(took.size(), 1u);
            EXPECT_EQ(took[0].number, (uint32_t)last);
        }
    }

    /*
     * With lateJoin the reader joins after the first writes and its filter changes at once, while the writer may
     * still be sending it that history; else it takes what the first writes pass before the change.
     */
    void expectAChangeTakesEffect(const char *newClass, DDS_RefilterQosPolicyKind refilter, bool lateJoin)
    {
        const int kBefore = 300;
        DDS_DataReader *reader = nullptr;
        DDS_DataWriter *writer = nullptr;
        std::vector<KeyedOctetsHeld> took;
        if (lateJoin) {
            writer = makeWriter(32, refilter);
            ASSERT_NE(writer, nullptr);
            ASSERT_TRUE(writeAll(writer, kBefore));
            reader = makeReader({"DDSSQL", 200, true});
            ASSERT_NE(reader, nullptr);
            ASSERT_TRUE(KeyedOctets_eventually([&] { return writerMatched.writer == 1; }, 60));
        } else {
            reader = makeReader({"DDSSQL", 200, true});
            ASSERT_NE(reader, nullptr);
            writer = makeWriter(32, refilter);
            ASSERT_NE(writer, nullptr);
            ASSERT_TRUE(KeyedOctets_eventually([&] { return writerMatched.writer == 1; }, 60));
            ASSERT_TRUE(writeAll(writer, kBefore));
            const size_t firstPassing = sizeOf(expectedOf(200, kBefore));
            ASSERT_TRUE(KeyedOctets_eventually(
                [&] {
                    KeyedOctets_readOrTake(reader, true, &took);
                    return sizeOf(KeyedOctets_numbersByKey(took)) >= firstPassing;
                },
                60));
        }

        DDS_ContentFilteredTopic *wider = makeFilteredTopic(newClass, 100);
        ASSERT_NO_FATAL_FAILURE(associateToo(reader, wider));
        /*
         * Until the writer has the new filter, a sample only it passes is left out: write until one written after the
         * change arrives. One of the history a late reader is still being sent proves nothing: a history sample
         * written before the reader joined carries no verdict for it and may reach it unfiltered, whether or not
         * the writer has the new filter.
         */
        int next = kBefore;
        int learnedBy = -1;
        ASSERT_TRUE(KeyedOctets_eventually(
            [&] {
                if (KeyedOctets_write(writer, kKeys[next % kKeyCount], (uint32_t)next) != DDS_RETCODE_OK)
                    return false;
                ++next;
                KeyedOctets_readOrTake(reader, true, &took);
                for (const KeyedOctetsHeld &each : took) {
                    if (each.info.valid_data && each.number >= (uint32_t)kBefore && each.number % 256 >= 100 &&
                        each.number % 256 < 200) {
                        learnedBy = (int)each.number;
                        return true;
                    }
                }
                return false;
            },
            60));
        const int kAfter = 600;
        const int end = next + kAfter;
        for (; next < end; ++next)
            ASSERT_EQ(KeyedOctets_write(writer, kKeys[next % kKeyCount], (uint32_t)next), DDS_RETCODE_OK);

        const auto mustArrive = [&](int n) { return n % 256 >= 200 || (n >= learnedBy && n % 256 >= 100); };
        size_t expected = 0;
        for (int n = 0; n < end; ++n)
            expected += mustArrive(n) ? 1 : 0;
        KeyedOctets_eventually(
            [&] {
                KeyedOctets_readOrTake(reader, true, &took);
                size_t arrived = 0;
                for (const auto &each : KeyedOctets_numbersByKey(took)) {
                    for (uint32_t n : each.second)
                        arrived += mustArrive((int)n) ? 1 : 0;
                }
                return arrived >= expected;
            },
            60);
        KeyedOctets_pause(0.3);
        KeyedOctets_readOrTake(reader, true, &took);
        std::map<int, int> seen;
        for (const auto &each : KeyedOctets_numbersByKey(took)) {
            uint32_t previous = 0;
            bool first = true;
            for (uint32_t n : each.second) {
                EXPECT_TRUE(first || n > previous) << each.first << ": " << n << " after " << previous;
                EXPECT_GE(n % 256, 100u) << n;
                EXPECT_EQ(each.first, kKeys[n % kKeyCount]) << n;
                previous = n;
                first = false;
                ++seen[(int)n];
            }
        }
        for (int n = 0; n < end; ++n) {
            if (mustArrive(n))
                EXPECT_EQ(seen[n], 1) << n << " (the new filter arrived by " << learnedBy << ")";
        }
        disassociateWider(reader, wider);
    }

    static std::string textOf(const std::map<std::string, std::vector<int>> &byKey)
    {
        std::string text;
        for (const auto &each : byKey) {
            text += each.first + ":";
            for (int token : each.second)
                text += " " + std::to_string(token);
            text += "\n";
        }
        return text;
    }

    MatchedCounts writerMatched;
    std::vector<std::unique_ptr<MatchedCounts>> readerMatched;
};

/*
 * Readers with different thresholds, one of them joining late and durable, behind writers with room for every
 * reader's filter, for fewer, or for none.
 */
TEST_F(TwoParticipantsWriterFiltered, EveryReaderTakesWhatItsFilterPassesOnceInOrder)
{
    const struct {
        DDS_Long slots;
        DDS_RefilterQosPolicyKind refilter;
        DDS_DataRepresentationId_t representation;
    } writers[] = {
        {32, DDS_NONE_REFILTER_QOS, DDS_XCDR_DATA_REPRESENTATION},
        {2, DDS_NONE_REFILTER_QOS, DDS_XCDR_DATA_REPRESENTATION},
        {0, DDS_NONE_REFILTER_QOS, DDS_XCDR_DATA_REPRESENTATION},
        {DDS_LENGTH_UNLIMITED, DDS_NONE_REFILTER_QOS, DDS_XCDR_DATA_REPRESENTATION},
        {32, DDS_ALL_REFILTER_QOS, DDS_XCDR_DATA_REPRESENTATION},
        {32, DDS_ON_DEMAND_REFILTER_QOS, DDS_XCDR_DATA_REPRESENTATION},
        {DDS_LENGTH_UNLIMITED, DDS_ON_DEMAND_REFILTER_QOS, DDS_XCDR_DATA_REPRESENTATION},
        {32, DDS_NONE_REFILTER_QOS, DDS_XCDR2_DATA_REPRESENTATION},
        {DDS_LENGTH_UNLIMITED, DDS_ON_DEMAND_REFILTER_QOS, DDS_XCDR2_DATA_REPRESENTATION},
    };
    const std::vector<ReaderCase> cases = {
        {"DDSSQL", 128, false}, {"DDSSQL", 250, false}, {"DDSSQL", 0, false},
        {"DDSSQL", 64, false},  {"DDSSQL", 200, true},
    };
    uint32_t seed = 31;
    for (const auto &each : writers) {
        SCOPED_TRACE(testing::Message() << "filter slots " << each.slots << " refilter " << each.refilter
                                        << " representation " << each.representation);
        ASSERT_NO_FATAL_FAILURE(makeSides(seed));
        seed += 2;
        ASSERT_NO_FATAL_FAILURE(
            expectEachReaderGetsWhatPasses(cases, each.slots, 1000, each.refilter, each.representation));
        TearDown();
        readerMatched.clear();
        writerMatched.reset();
    }
}

/*
 * A filter class the writer's participant does not know, or whose compile fails there: the writer cannot evaluate
 * it and must send every sample, of which the reader keeps what passes.
 */
TEST_F(TwoParticipantsWriterFiltered, AFilterTheWriterCannotEvaluateLosesNothing)
{
    const struct {
        bool writerKnows;
        bool writerCompileFails;
    } writers[] = {{false, false}, {true, true}, {true, false}};
    const std::vector<ReaderCase> cases = {{"FirstOctet", 128, false}, {"FirstOctet", 200, true}};
    uint32_t seed = 41;
    for (const auto &each : writers) {
        SCOPED_TRACE(testing::Message() << "writer knows " << each.writerKnows << " compile fails "
                                        << each.writerCompileFails);
        ASSERT_NO_FATAL_FAILURE(makeSides(seed, each.writerKnows, each.writerCompileFails));
        seed += 2;
        ASSERT_NO_FATAL_FAILURE(expectEachReaderGetsWhatPasses(cases, 32, 600));
        TearDown();
        readerMatched.clear();
        writerMatched.reset();
    }
}

/*
 * A durable reader's filter changes from "at least 200" to "at least 100" while the writer holds its history and
 * keeps writing: once a sample only the new filter passes has arrived, every later one the new filter passes must
 * arrive; a sample both filters pass arrives whenever it was written, one that neither passes never does, and none
 * arrives twice or out of order.
 */
TEST_F(TwoParticipantsWriterFiltered, AChangedFilterTakesEffectWithoutLossOrDuplicates)
{
    /* The new filter's class: the writer evaluates the first, and knows nothing of the second. */
    const char *const classes[] = {"DDSSQL", "FirstOctet"};
    const DDS_RefilterQosPolicyKind refilters[] = {DDS_NONE_REFILTER_QOS, DDS_ALL_REFILTER_QOS,
                                                   DDS_ON_DEMAND_REFILTER_QOS};
    uint32_t seed = 51;
    for (const char *each : classes) {
        for (DDS_RefilterQosPolicyKind refilter : refilters) {
            for (bool lateJoin : {false, true}) {
                SCOPED_TRACE(testing::Message() << each << " refilter " << refilter << (lateJoin ? " late" : ""));
                ASSERT_NO_FATAL_FAILURE(makeSides(seed));
                seed += 2;
                ASSERT_NO_FATAL_FAILURE(expectAChangeTakesEffect(each, refilter, lateJoin));
                TearDown();
                readerMatched.clear();
                writerMatched.reset();
            }
        }
    }
}

/*
 * Writes and disposals of three instances through filters on the key alone (whose results the writer caches per
 * instance), on the data, and on both: every reader takes the samples its filter passes and, for an instance it holds
 * alive, the disposal of it in its place. The readers there from the start take each disposal before the next write
 * (a reader may fold a disposal into the instance's next sample); the late durable ones, given the history at once,
 * must at least take the disposal that ends an instance's history.
 */
TEST_F(TwoParticipantsWriterFiltered, DisposalsReachTheReadersThatHoldTheInstance)
{
    const struct {
        const char *expression;
        bool lateDurable;
    } cases[] = {
        {"key = 'k1'", false}, {"value[0] >= 128", false}, {"key <> 'k0' AND value[0] >= 64", false},
        {"key = 'k1'", true},  {"value[0] >= 128", true},
    };
    const size_t kReaders = sizeof(cases) / sizeof(cases[0]);
    const int kDisposed = -1;
    const DDS_Long kDisposedState = 2;
    ASSERT_NO_FATAL_FAILURE(makeSides(61));
    std::vector<DDS_DataReader *> readers(kReaders, nullptr);
    const auto make = [&](size_t r) {
        DDS_StringSeq parameters = DDS_SEQUENCE_INITIALIZER;
        const std::string name = "WriterFiltered" + std::to_string(filtered.size());
        DDS_ContentFilteredTopic *topic = DDS_DomainParticipant_create_contentfilteredtopic_with_filter(
            sides[1].participant, name.c_str(), sides[1].topic, cases[r].expression, &parameters, "DDSSQL");
        if (topic == nullptr)
            return (DDS_DataReader *)nullptr;
        filtered.push_back(topic);
        readerMatched.emplace_back(new MatchedCounts());
        return KeyedOctets_makeReader(sides[1].subscriber, &topic->description, readerMatched.back().get(),
                                      [&](DDS_DataReaderQos &qos) {
                                          if (cases[r].lateDurable)
                                              qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
                                      });
    };
    const auto passes = [&](size_t r, const std::string &key, int number) {
        const std::string expression = cases[r].expression;
        if (expression == "key = 'k1'")
            return key == "k1";
        if (expression == "value[0] >= 128")
            return number % 256 >= 128;
        return key != "k0" && number % 256 >= 64;
    };
    /* Per key, what was written in order: a number, or a disposal. */
    std::map<std::string, std::vector<int>> written;
    /*
     * What reader r must have taken of it: the numbers its filter passes and the disposals of an instance it holds
     * alive; with lastOnly, of the disposals only one that ends the instance's history.
     */
    const auto expectedOf = [&](size_t r, bool lastOnly) {
        std::map<std::string, std::vector<int>> expected;
        for (const auto &each : written) {
            bool alive = false;
            for (size_t t = 0; t < each.second.size(); ++t) {
                const int token = each.second[t];
                if (token != kDisposed) {
                    if (passes(r, each.first, token)) {
                        expected[each.first].push_back(token);
                        alive = true;
                    }
                    continue;
                }
                if (alive && (!lastOnly || t + 1 == each.second.size()))
                    expected[each.first].push_back(kDisposed);
                alive = false;
            }
        }
        return expected;
    };
    std::vector<std::vector<KeyedOctetsHeld>> took(kReaders);
    /* What reader r took so far, in the same form; with lastOnly as above. */
    const auto gotOf = [&](size_t r, bool lastOnly) {
        KeyedOctets_readOrTake(readers[r], true, &took[r]);
        std::map<std::string, std::vector<int>> got;
        std::map<std::string, bool> alive;
        std::map<std::string, std::string> keyOfHandle;
        for (size_t t = 0; t < took[r].size(); ++t) {
            const KeyedOctetsHeld &each = took[r][t];
            const std::string handle = KeyedOctets_handleText(each.info.instance_handle);
            if (each.info.valid_data) {
                keyOfHandle[handle] = each.key;
                got[each.key].push_back((int)each.number);
                alive[each.key] = true;
                continue;
            }
            /* An instance the reader never held has no key here, and no disposal that counts. */
            auto known = keyOfHandle.find(handle);
            if (known == keyOfHandle.end() || each.info.instance_state != kDisposedState || !alive[known->second])
                continue;
            alive[known->second] = false;
            bool last = true;
            for (size_t later = t + 1; later < took[r].size(); ++later) {
                if (KeyedOctets_handleText(took[r][later].info.instance_handle) == handle)
                    last = false;
            }
            if (!lastOnly || last)
                got[known->second].push_back(kDisposed);
        }
        return got;
    };

    for (size_t r = 0; r < kReaders; ++r) {
        if (!cases[r].lateDurable) {
            readers[r] = make(r);
            ASSERT_NE(readers[r], nullptr) << cases[r].expression;
        }
    }
    DDS_DataWriter *writer = makeWriter(32);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(KeyedOctets_eventually([&] { return writerMatched.writer == 3; }, 60));
    int n = 0;
    for (int round = 0; round < 8; ++round) {
        for (int i = 0; i < 90; ++i, ++n) {
            ASSERT_EQ(KeyedOctets_write(writer, kKeys[n % kKeyCount], (uint32_t)n), DDS_RETCODE_OK);
            written[kKeys[n % kKeyCount]].push_back(n);
        }
        const char *key = kKeys[round % kKeyCount];
        ASSERT_EQ(KeyedOctets_dispose(writer, key), DDS_RETCODE_OK);
        written[key].push_back(kDisposed);
        for (size_t r = 0; r < kReaders; ++r) {
            if (cases[r].lateDurable)
                continue;
            SCOPED_TRACE(testing::Message() << cases[r].expression << " round " << round);
            std::map<std::string, std::vector<int>> got;
            KeyedOctets_eventually(
                [&] {
                    got = gotOf(r, false);
                    return got == expectedOf(r, false);
                },
                60);
            ASSERT_EQ(got, expectedOf(r, false)) << textOf(got) << "\n" << textOf(expectedOf(r, false));
        }
    }
    for (size_t r = 0; r < kReaders; ++r) {
        if (cases[r].lateDurable) {
            readers[r] = make(r);
            ASSERT_NE(readers[r], nullptr) << cases[r].expression;
        }
    }
    for (size_t r = 0; r < kReaders; ++r) {
        SCOPED_TRACE(testing::Message() << cases[r].expression << (cases[r].lateDurable ? " late" : ""));
        const bool lastOnly = cases[r].lateDurable;
        std::map<std::string, std::vector<int>> got;
        KeyedOctets_eventually(
            [&] {
                got = gotOf(r, lastOnly);
                return got == expectedOf(r, lastOnly);
            },
            60);
        KeyedOctets_pause(0.3);
        got = gotOf(r, lastOnly);
        EXPECT_EQ(got, expectedOf(r, lastOnly)) << textOf(got) << "\n" << textOf(expectedOf(r, lastOnly));
    }
}

/*
 * A writer that keeps the last two samples of each instance reuses its history's sample buffers all the time: a
 * disposal stored in a buffer a filtered-out sample held before must still reach the reader holding the instance,
 * when its datagram is lost and repaired, and as the end of the instance's history for a late durable reader.
 */
TEST_F(TwoParticipantsWriterFiltered, ADisposalInAReusedHistorySampleReachesTheReader)
{
    const DDS_Long kDisposedState = 2;
    const int kRounds = 60;
    ASSERT_NO_FATAL_FAILURE(makeSides(71));
    DDS_DataReader *early = makeReader({"DDSSQL", 128, false});
    ASSERT_NE(early, nullptr);
    DDS_DataWriter *writer =
        KeyedOctets_makeReliableWriter(sides[0].publisher, sides[0].topic, &writerMatched, [](DDS_DataWriterQos &qos) {
            qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
            qos.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
            qos.history.depth = 2;
        });
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(KeyedOctets_eventually([&] { return writerMatched.writer == 1; }, 60));
    std::vector<KeyedOctetsHeld> took;
    uint32_t n = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        /* Filtered out: the reader is told of these only as left out. */
        for (int i = 0; i < 6; ++i, ++n)
            ASSERT_EQ(KeyedOctets_write(writer, kKeys[i % kKeyCount], n % 256 < 128 ? n : n + 128), DDS_RETCODE_OK);
        const char *key = kKeys[round % kKeyCount];
        const uint32_t passing = (n / 256) * 256 + 200;
        n = passing + 1;
        ASSERT_EQ(KeyedOctets_write(writer, key, passing), DDS_RETCODE_OK);
        ASSERT_TRUE(KeyedOctets_eventually(
            [&] {
                KeyedOctets_readOrTake(early, true, &took);
                return !took.empty() && took.back().info.valid_data && took.back().number == passing;
            },
            60));
        ASSERT_EQ(KeyedOctets_dispose(writer, key), DDS_RETCODE_OK);
        const DDS_InstanceHandle_t handle = took.back().info.instance_handle;
        ASSERT_TRUE(KeyedOctets_eventually(
            [&] {
                KeyedOctets_readOrTake(early, true, &took);
                return !took.back().info.valid_data && took.back().info.instance_state == kDisposedState &&
                       DDS_InstanceHandle_equalsI(&took.back().info.instance_handle, &handle);
            },
            60))
            << "the disposal of " << key;
    }
    for (const KeyedOctetsHeld &each : took) {
        if (each.info.valid_data)
            EXPECT_EQ(each.number % 256, 200u) << each.key << " " << each.number;
    }
    /* The history ends every instance with a passing sample and its disposal. */
    for (int k = 0; k < kKeyCount; ++k) {
        n = (n / 256) * 256 + 456;
        ASSERT_EQ(KeyedOctets_write(writer, kKeys[k], n), DDS_RETCODE_OK);
        ASSERT_EQ(KeyedOctets_dispose(writer, kKeys[k]), DDS_RETCODE_OK);
    }
    DDS_DataReader *late = makeReader({"DDSSQL", 128, true});
    ASSERT_NE(late, nullptr);
    std::map<std::string, int> disposedAfterData;
    std::vector<KeyedOctetsHeld> lateTook;
    KeyedOctets_eventually(
        [&] {
            KeyedOctets_readOrTake(late, true, &lateTook);
            std::map<std::string, std::string> keyOfHandle;
            disposedAfterData.clear();
            for (const KeyedOctetsHeld &each : lateTook) {
                const std::string handle = KeyedOctets_handleText(each.info.instance_handle);
                if (each.info.valid_data)
                    keyOfHandle[handle] = each.key;
                else if (each.info.instance_state == kDisposedState && keyOfHandle.count(handle) > 0)
                    ++disposedAfterData[keyOfHandle[handle]];
            }
            return disposedAfterData.size() == (size_t)kKeyCount;
        },
        60);
    EXPECT_EQ(disposedAfterData, (std::map<std::string, int>{{"k0", 1}, {"k1", 1}, {"k2", 1}}));
}

/*
 * A writer with room for 64 reader filters, 33 filtered readers (the last one's filter index is past the first 32),
 * and a history of two samples per instance whose records are reused all the time: the datagram of a disposal is
 * lost, and its repair must bring the disposal to every reader, the one with the high index too.
 */
TEST_F(TwoParticipantsWriterFiltered, ARepairedDisposalReachesAReaderPastTheFirst32Filters)
{
    const int kReaders = 33;
    const DDS_Long kDisposedState = 2;
    const std::string kDisposedKey = "zz1";
    for (LossyParticipant &each : sides)
        each.withLoss = false;
    ASSERT_NO_FATAL_FAILURE(makeSides(81));
    std::vector<DDS_DataReader *> readers;
    for (int r = 0; r < kReaders; ++r) {
        readers.push_back(makeReader({"DDSSQL", 128, false}));
        ASSERT_NE(readers.back(), nullptr) << r;
    }
    DDS_DataWriter *writer =
        KeyedOctets_makeReliableWriter(sides[0].publisher, sides[0].topic, &writerMatched, [](DDS_DataWriterQos &qos) {
            qos.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
            qos.history.depth = 2;
            qos.writer_resource_limits.max_remote_reader_filters = 64;
            /* The disposal's datagram then holds the key, by which the test loses it. */
            qos.protocol.serialize_key_with_dispose = DDS_BOOLEAN_TRUE;
        });
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(KeyedOctets_eventually([&] { return writerMatched.writer == kReaders; }, 60));
    /* Filtered out for every reader: their records go back to the pool as the next ones replace them. */
    for (uint32_t n = 0; n < 60; ++n)
        ASSERT_EQ(KeyedOctets_write(writer, kKeys[n % kKeyCount], n % 128), DDS_RETCODE_OK);
    ASSERT_EQ(KeyedOctets_write(writer, kDisposedKey, 200), DDS_RETCODE_OK);
    std::vector<DDS_InstanceHandle_t> handles(kReaders);
    std::vector<std::vector<KeyedOctetsHeld>> took(kReaders);
    for (int r = 0; r < kReaders; ++r) {
        ASSERT_TRUE(KeyedOctets_eventually([&] {
            KeyedOctets_readOrTake(readers[r], true, &took[r]);
            return !took[r].empty();
        })) << r;
        ASSERT_EQ(took[r].size(), 1u) << r;
        EXPECT_EQ(took[r][0].number, 200u) << r;
        handles[r] = took[r][0].info.instance_handle;
        took[r].clear();
    }
    /*
     * Filtered out for every reader, on the same instance: the reader still holds it alive, and the records these
     * held go back to the pool, where the disposal finds one.
     */
    for (uint32_t n = 0; n < 20; ++n)
        ASSERT_EQ(KeyedOctets_write(writer, kDisposedKey, n), DDS_RETCODE_OK);
    ASSERT_EQ(KeyedOctets_write(writer, kKeys[0], 201), DDS_RETCODE_OK);
    for (int r = 0; r < kReaders; ++r) {
        ASSERT_TRUE(KeyedOctets_eventually([&] {
            KeyedOctets_readOrTake(readers[r], true, &took[r]);
            return !took[r].empty();
        })) << r;
        EXPECT_EQ(took[r].back().number, 201u) << r;
        took[r].clear();
    }
    sides[0].lossy->dropMatching = kDisposedKey;
    sides[0].lossy->dropMatchesLeft = 1;
    ASSERT_EQ(KeyedOctets_dispose(writer, kDisposedKey), DDS_RETCODE_OK);
    for (int r = 0; r < kReaders; ++r) {
        SCOPED_TRACE(testing::Message() << "reader " << r);
        const auto disposed = [&] {
            KeyedOctets_readOrTake(readers[r], true, &took[r]);
            for (const KeyedOctetsHeld &each : took[r]) {
                if (!each.info.valid_data && each.info.instance_state == kDisposedState &&
                    DDS_InstanceHandle_equalsI(&each.info.instance_handle, &handles[r]))
                    return true;
            }
            return false;
        };
        EXPECT_TRUE(KeyedOctets_eventually(disposed));
    }
    EXPECT_EQ(sides[0].lossy->dropMatchesLeft, 0);
}

} // namespace two_participants_writer_filtered
