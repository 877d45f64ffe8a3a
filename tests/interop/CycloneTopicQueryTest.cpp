/*
 * TopicQueries beside Cyclone DDS, which neither sends nor answers them. A reader of ours holding a continuous and a
 * snapshot TopicQuery, matched with a Cyclone writer: the queries stay harmless, the reader takes what Cyclone
 * writes once each, in order, as live samples that name no query, counts nothing lost, and its deletion (withdrawing
 * the queries) and its participant's go through. A writer of ours answering a query of another participant of ours
 * while a Cyclone reader matches it too: Cyclone gets nothing of the answer.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "dds/domain/Subscriber.h"
#include "dds/domain/TopicQuery.h"
#include "interop/CycloneOctetsSupport.h"
#include "interop/RemoteRecords.h"
#include "osapi/Heap.h"
#include "pres/psservice/PsReaderTopicQuery.h"
#include "pres/psservice/PsService.h"
#include "pres/psservice/PsServiceI.h"
#include "pres/psservice/PsWriterTopicQuery.h"

namespace cyclone_topic_query_test {
namespace {

using interop::now;
using interop::Report;
using namespace octets;

/* The peer reads the first and writes the second. */
const char *const kPeerReads = "InteropTopicQueryUnused";
const char *const kTopic = "InteropTopicQuery";

/* A DDS TopicQuery with its presentation record, which the service frees with the reader. */
struct Query {
    DDS_TopicQuery query = {};
    PRESTopicQuery *presentation = nullptr;
};

/* Puts a TopicQuery of the expression on the list of the reader, not yet enabled. */
bool attach(DDS_DomainParticipant *participant, DDS_DataReader *reader, Query *made, uint32_t objectId,
            const char *expression, int32_t kind)
{
    QELOsapiHeap_allocateStructure(&made->presentation, PRESTopicQuery);
    if (made->presentation == nullptr)
        return false;
    memset(made->presentation, 0, sizeof(*made->presentation));
    DDS_GUID_t guid;
    memset(&guid, 0, sizeof(guid));
    DDS_Entity_get_guidI(DDS_DomainParticipant_as_entityI(participant), &guid);
    MIGRtpsGuid self = {};
    DDS_GUID_to_presentation_guidI(&guid, &self);
    made->presentation->guid = {self.prefix, objectId};
    QELOsapiHeap_allocateString(&made->presentation->selection.filterExpression, strlen(expression));
    if (made->presentation->selection.filterExpression == nullptr)
        return false;
    strcpy(made->presentation->selection.filterExpression, expression);
    made->presentation->selection.kind = kind;
    made->query.handle = DDS_HANDLE_NIL;
    made->query.reader = reader;
    made->query.presentation_topic_query = made->presentation;
    made->presentation->userObject = &made->query;
    return interop::attachTopicQuery(participant, reader, made->presentation);
}

/* The participant's default subscriber QoS from now on makes its readers disabled; whether it was set. */
bool makeReadersDisabled(DDS_DomainParticipant *participant)
{
    DDS_SubscriberQos subscriberQos;
    DDS_SubscriberQos_initialize(&subscriberQos);
    DDS_DomainParticipant_get_default_subscriber_qos(participant, &subscriberQos);
    subscriberQos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    const bool set = DDS_DomainParticipant_set_default_subscriber_qos(participant, &subscriberQos) == DDS_RETCODE_OK;
    DDS_SubscriberQos_finalize(&subscriberQos);
    return set;
}

int queriesToCyclone(int domain, Report report)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    local.participant = makeParticipant(domain, 1, &udpProperty, &lossy, nothingLost);
    if (local.participant == nullptr) {
        report.put("made", false);
        return 1;
    }
    /* The reader is made disabled, so that its queries are on its list when it is enabled. */
    const bool disabledReaders = makeReadersDisabled(local.participant);
    Endpoint setup;
    setup.promptAcks = true;
    DDS_DataReader *reader = disabledReaders ? local.reader(kTopic, setup) : nullptr;
    Query queries[2];
    const bool made = reader != nullptr &&
                      attach(local.participant, reader, &queries[0], 0x0000ac01u, "1 = 1",
                             PRES_TOPIC_QUERY_SELECTION_KIND_CONTINUOUS) &&
                      attach(local.participant, reader, &queries[1], 0x0000ac02u, "key = 'cyclone-1'",
                             PRES_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT) &&
                      DDS_Entity_enable(&local.defaultSubscriber->entity) == DDS_RETCODE_OK &&
                      DDS_Entity_enable(&reader->entity) == DDS_RETCODE_OK;
    report.put("made", made);
    if (!made)
        return 1;
    interop::PeerProcess peer;
    if (!startPeerForOurReader(&peer, {QEL_OCTETS_PEER, std::to_string(domain), kPeerReads, kTopic}, local, report))
        return 1;
    const auto awaitUntil = [&](const std::function<bool()> &done) { return awaitServingPeer(&peer, done, 30, 5); };
    /* Samples 0 .. 59 under three keys, a millisecond apart. */
    const uint32_t count = 60;
    peer.send("burst " + std::to_string(count) + " 64 1 0 3");
    report.put("cyclone_wrote", awaitUntil([&] { return peer.printed("wrote " + std::to_string(count)); }));
    std::vector<Took> took;
    int answers = 0;
    const auto takeCounting = [&] {
        LoanedSamples_readOrTake<DDS_KeyedOctets>(
            reader, true, [&](const DDS_KeyedOctets *sample, const DDS_SampleInfo &info) {
                if (info.topic_query_guid.objectId != 0)
                    ++answers;
                if (sample == nullptr)
                    return;
                Took each;
                each.key = sample->key != nullptr ? sample->key : "-";
                each.length = sample->length;
                each.whole = followsPattern(sample->value, sample->length, &each.number);
                took.push_back(each);
            });
        return took.size() >= count;
    };
    awaitUntil(takeCounting);
    /* Anything more would come within this pause. */
    lingerServingPeer(&peer, 0.5);
    takeCounting();
    std::vector<uint32_t> numbers;
    for (uint32_t n = 0; n < count; ++n)
        numbers.push_back(n);
    report.put("took_once_in_order",
               takenOnceInOrder(took, "cyclone-", numbers, [](uint32_t number) { return (int)(number % 3); }));
    report.put("answers", std::to_string(answers));
    report.put("lost", std::to_string(local.readerEvents.lost.load()));
    /* The reader goes with its queries, withdrawn on a channel Cyclone never matched. */
    report.put("reader_deleted", DDS_Subscriber_delete_contained_entities(local.defaultSubscriber) == DDS_RETCODE_OK);
    report.put("unmatched", awaitUntil([&] { return peer.lastMatched("publication") == 0; }));
    finish(&peer, &local, &lossy, report);
    return 0;
}

/*
 * Our writer answers a TopicQuery of a reader in another participant of ours while a volatile Cyclone reader matches
 * it too: the answer is for our reader alone, and Cyclone takes only what was written once it matched, once each.
 */
int answersBesideCyclone(int domain, Report report)
{
    UdpLoopbackProperty udpProperties[2] = {UdpLoopbackProperty{false}, UdpLoopbackProperty{false}};
    std::unique_ptr<LossyTransport> lossies[2];
    Entities local;
    Entities querying;
    local.participant = makeParticipant(domain, 1, &udpProperties[0], &lossies[0], nothingLost);
    querying.participant = makeParticipant(domain, 1, &udpProperties[1], &lossies[1], nothingLost);
    Endpoint durable;
    durable.durable = true;
    durable.answersTopicQueries = true;
    DDS_DataWriter *writer = local.participant != nullptr ? local.writer(kPeerReads, durable) : nullptr;
    const uint32_t kept = 30;
    bool made = writer != nullptr && querying.participant != nullptr;
    for (uint32_t n = 0; made && n < kept; ++n)
        made = write(writer, "ours-" + std::to_string(n % 3), n, 64);
    report.put("made", made);
    if (!made)
        return 1;
    interop::PeerProcess peer;
    if (!peer.start({QEL_OCTETS_PEER, std::to_string(domain), kPeerReads, kTopic}, kCycloneConfiguration)) {
        report.put("peer", std::string("not started"));
        return 1;
    }
    const auto awaitUntil = [&](const std::function<bool()> &done) { return awaitServingPeer(&peer, done, 30, 5); };
    report.put("cyclone_matched", awaitUntil([&] { return peer.printed("matched subscription 1"); }));

    const bool disabledReaders = makeReadersDisabled(querying.participant);
    Endpoint setup;
    setup.promptAcks = true;
    DDS_DataReader *reader = disabledReaders ? querying.reader(kPeerReads, setup) : nullptr;
    Query query;
    const bool queried = reader != nullptr &&
                         attach(querying.participant, reader, &query, 0x0000ac11u, "1 = 1",
                                PRES_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT) &&
                         DDS_Entity_enable(&querying.defaultSubscriber->entity) == DDS_RETCODE_OK &&
                         DDS_Entity_enable(&reader->entity) == DDS_RETCODE_OK;
    report.put("queried", queried);
    std::vector<Took> answered;
    report.put("answered", queried && awaitUntil([&] {
                               takeAll(reader, &answered);
                               return answered.size() >= kept;
                           }));
    /*
     * Cyclone's reader matched our writer, which says nothing of our writer matching it: a volatile reader it learns
     * of only after the next writes is owed none of them.
     */
    report.put("writer_matched_both", awaitUntil([&] { return local.writerEvents.matched >= 2; }));
    const uint32_t later = 10;
    bool wrote = true;
    for (uint32_t n = kept; wrote && n < kept + later; ++n)
        wrote = write(writer, "ours-" + std::to_string(n % 3), n, 64);
    report.put("wrote", wrote);
    /* Everything Cyclone took, after a pause in which anything more would come. */
    std::vector<Took> cycloneTook = awaitPeerTook(&peer, 0, later, 30);
    lingerServingPeer(&peer, 0.5);
    cycloneTook = awaitPeerTook(&peer, 0, later, 0);
    std::vector<uint32_t> numbers;
    for (uint32_t n = kept; n < kept + later; ++n)
        numbers.push_back(n);
    report.put("cyclone_took_live_only",
               takenOnceInOrder(cycloneTook, "ours-", numbers, [](uint32_t number) { return (int)(number % 3); }));
    report.put("cyclone_took", std::to_string(cycloneTook.size()));
    report.put("querying_deleted", querying.deleteAll());
    /* After its participant: the application owns the transport it registered. */
    if (lossies[1] != nullptr) {
        lossies[1]->base.delete_plugin(&lossies[1]->base, nullptr);
        lossies[1].reset();
    }
    finish(&peer, &local, &lossies[0], report);
    return 0;
}

TEST(CycloneTopicQuery, AnAnswerBesideACycloneReaderReachesOnlyOurReader)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const std::string text = runExchange("CycloneTopicQueryAnswers", answersBesideCyclone);
    expectReported(text,
                   {{"made", "1"},
                    {"cyclone_matched", "1"},
                    {"queried", "1"},
                    {"answered", "1"},
                    {"writer_matched_both", "1"},
                    {"wrote", "1"},
                    {"cyclone_took_live_only", "1"},
                    {"querying_deleted", "1"},
                    {"cyclone_left", "1"},
                    {"deleted", "1"}},
                   false);
}

TEST(CycloneTopicQuery, QueriesOfAReaderMatchedWithCycloneStayHarmless)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const std::string text = runExchange("CycloneTopicQuery", queriesToCyclone);
    expectReported(text,
                   {{"made", "1"},
                    {"matched", "1"},
                    {"cyclone_wrote", "1"},
                    {"took_once_in_order", "1"},
                    {"answers", "0"},
                    {"lost", "0"},
                    {"reader_deleted", "1"},
                    {"unmatched", "1"},
                    {"cyclone_left", "1"},
                    {"deleted", "1"}},
                   false);
}

} // namespace
} // namespace cyclone_topic_query_test
