#ifndef QEL_TESTS_DDS_DOMAIN_KEYEDOCTETSLOOPBACK_H
#define QEL_TESTS_DDS_DOMAIN_KEYEDOCTETSLOOPBACK_H

/*
 * Samples of the predefined keyed octets (and of the unkeyed octets, the key then "") between two loopback
 * participants: each carries its number in its first four octets, so that what a reader took can be told apart,
 * and the reader's sample information comes with it.
 */
#include <unistd.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "dds/domain/BuiltinTypes.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/Publisher.h"
#include "dds/domain/Subscriber.h"
#include "dds/domain/Topic.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "support/Eventually.h"
#include "support/LoanedSamples.h"
#include "support/MatchedCounts.h"

/* What a test waits for at most: far beyond what loopback takes on a loaded machine. */
const double kKeyedOctetsBound = 20;

/* What a reader's listener told: its matches, its rejected samples (how many, the last reason) and its lost ones. */
struct KeyedOctetsReaderEvents {
    MatchedCounts matched;
    std::atomic<int> rejected{0};
    std::atomic<int> lastReason{0};
    std::atomic<int> lost{0};
    void reset()
    {
        matched.reset();
        rejected = 0;
        lastReason = 0;
        lost = 0;
    }
};

inline void KeyedOctetsReaderEvents_onSampleRejected(void *data, DDS_DataReader *,
                                                     const DDS_SampleRejectedStatus *status)
{
    static_cast<KeyedOctetsReaderEvents *>(data)->rejected = status->total_count;
    static_cast<KeyedOctetsReaderEvents *>(data)->lastReason = status->last_reason;
}

inline void KeyedOctetsReaderEvents_onSampleLost(void *data, DDS_DataReader *, const DDS_SampleLostStatus *status)
{
    static_cast<KeyedOctetsReaderEvents *>(data)->lost = status->total_count;
}

inline void KeyedOctetsReaderEvents_onSubscriptionMatched(void *data, DDS_DataReader *reader,
                                                          const DDS_SubscriptionMatchedStatus *status)
{
    MatchedCounts_onSubscriptionMatched(&static_cast<KeyedOctetsReaderEvents *>(data)->matched, reader, status);
}

/* The statuses the listener below is told of. */
const DDS_StatusMask kKeyedOctetsReaderEventsMask =
    DDS_SUBSCRIPTION_MATCHED_STATUS | DDS_SAMPLE_REJECTED_STATUS | DDS_SAMPLE_LOST_STATUS;

/* A reader's listener that records its matches, rejected and lost samples in `events`. */
inline DDS_DataReaderListener KeyedOctetsReaderEvents_listener(KeyedOctetsReaderEvents *events)
{
    DDS_DataReaderListener listener = {};
    listener.listener_data = events;
    listener.on_subscription_matched = KeyedOctetsReaderEvents_onSubscriptionMatched;
    listener.on_sample_rejected = KeyedOctetsReaderEvents_onSampleRejected;
    listener.on_sample_lost = KeyedOctetsReaderEvents_onSampleLost;
    return listener;
}

/*
 * A reader of `topic` that answers heartbeats at once and counts its matches in `matched`: reliable and keeping all,
 * unless `adjust` changes its QoS. A listener given (with its mask) replaces the one that counts the matches, and
 * must count them itself. Null when it cannot be made.
 */
inline DDS_DataReader *KeyedOctets_makeReader(DDS_Subscriber *subscriber, DDS_TopicDescription *topic,
                                              MatchedCounts *matched,
                                              const std::function<void(DDS_DataReaderQos &)> &adjust = {},
                                              const DDS_DataReaderListener *given = nullptr,
                                              DDS_StatusMask givenMask = 0)
{
    DDS_DataReaderQos qos;
    DDS_DataReaderQos_initialize(&qos);
    qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    qos.protocol.rtps_reliable_reader.min_heartbeat_response_delay = {0, 0u};
    qos.protocol.rtps_reliable_reader.max_heartbeat_response_delay = {0, 1000000u};
    if (adjust) {
        adjust(qos);
    }
    DDS_DataReaderListener listener = {};
    listener.listener_data = matched;
    listener.on_subscription_matched = MatchedCounts_onSubscriptionMatched;
    DDS_DataReader *made =
        DDS_Subscriber_create_datareader(subscriber, topic, &qos, given != nullptr ? given : &listener,
                                         given != nullptr ? givenMask : DDS_SUBSCRIPTION_MATCHED_STATUS);
    DDS_DataReaderQos_finalize(&qos);
    return made;
}

/*
 * A participant of the QoS (finalized here) with the keyed octets type registered as typeName; null when either
 * fails, nothing left behind.
 */
inline DDS_DomainParticipant *KeyedOctets_createParticipant(DDS_DomainParticipantFactory *factory, DDS_Long domain,
                                                            DDS_DomainParticipantQos *qos, const char *typeName)
{
    DDS_DomainParticipant *made = DDS_DomainParticipantFactory_create_participant(factory, domain, qos, nullptr, 0);
    DDS_DomainParticipantQos_finalize(qos);
    if (made != nullptr && DDS_KeyedOctetsTypeSupport_register_type(made, typeName) != DDS_RETCODE_OK) {
        DDS_DomainParticipantFactory_delete_participant(factory, made);
        return nullptr;
    }
    return made;
}

/* A writer of `topic` with the default QoS that counts its matches in `matched`; null when it cannot be made. */
inline DDS_DataWriter *KeyedOctets_makeCountingWriter(DDS_Publisher *publisher, DDS_Topic *topic,
                                                      MatchedCounts *matched)
{
    DDS_DataWriterListener listener = {};
    listener.listener_data = matched;
    listener.on_publication_matched = MatchedCounts_onPublicationMatched;
    return DDS_Publisher_create_datawriter(publisher, topic, &DDS_DATAWRITER_QOS_DEFAULT, &listener,
                                           DDS_PUBLICATION_MATCHED_STATUS);
}

/* What a writer's listener is told of its matches: the callback and its data. */
typedef void (*KeyedOctetsMatchedCallback)(void *data, DDS_DataWriter *writer,
                                           const DDS_PublicationMatchedStatus *status);

/*
 * The reliable writer's protocol of these tests: heartbeats every 20 ms, every 5 ms when fast or for a late joiner,
 * and a reader never given up for the heartbeats it leaves unanswered (it would be, and its unsent samples counted as
 * acknowledged: on a loaded host a reader can be that slow, and the tests lose no sample).
 */
inline void KeyedOctets_setTestWriterProtocol(DDS_DataWriterQos &qos)
{
    qos.protocol.rtps_reliable_writer.heartbeat_period = {0, 20000000u};
    qos.protocol.rtps_reliable_writer.fast_heartbeat_period = {0, 5000000u};
    qos.protocol.rtps_reliable_writer.late_joiner_heartbeat_period = {0, 5000000u};
    qos.protocol.rtps_reliable_writer.max_heartbeat_retries = DDS_LENGTH_UNLIMITED;
}

/*
 * A reliable keep-all writer of `topic` whose heartbeats come every 20 ms (5 ms when fast or for a late joiner),
 * that never gives a reader up,
 * its matches told to `onMatched` with `data`, its QoS adjusted as given; null when it cannot be made.
 */
inline DDS_DataWriter *
KeyedOctets_makeReliableWriterTelling(DDS_Publisher *publisher, DDS_Topic *topic, KeyedOctetsMatchedCallback onMatched,
                                      void *data, const std::function<void(DDS_DataWriterQos &)> &adjust = {})
{
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    KeyedOctets_setTestWriterProtocol(qos);
    if (adjust) {
        adjust(qos);
    }
    DDS_DataWriterListener listener = {};
    listener.listener_data = data;
    listener.on_publication_matched = onMatched;
    DDS_DataWriter *made =
        DDS_Publisher_create_datawriter(publisher, topic, &qos, &listener, DDS_PUBLICATION_MATCHED_STATUS);
    DDS_DataWriterQos_finalize(&qos);
    return made;
}

/* The same writer counting its matches in `matched`. */
inline DDS_DataWriter *KeyedOctets_makeReliableWriter(DDS_Publisher *publisher, DDS_Topic *topic,
                                                      MatchedCounts *matched,
                                                      const std::function<void(DDS_DataWriterQos &)> &adjust = {})
{
    return KeyedOctets_makeReliableWriterTelling(publisher, topic, MatchedCounts_onPublicationMatched, matched, adjust);
}

/* One sample or instance change a reader held: the key ("" without data), the number and the information. */
struct KeyedOctetsHeld {
    std::string key;
    uint32_t number;
    DDS_SampleInfo info;
};

/* The handle's value in hexadecimal: what tests compare and print. */
inline std::string KeyedOctets_handleText(const DDS_InstanceHandle_t &handle)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (DDS_Octet octet : handle.value) {
        text += digits[octet >> 4];
        text += digits[octet & 15];
    }
    return text;
}

/* Polls the condition until it holds or the bound passed; it is not asked again once it held (it may take or write). */
inline bool KeyedOctets_eventually(const std::function<bool()> &condition, double bound = kKeyedOctetsBound)
{
    return Test_eventually(condition, bound, 0.005);
}

/* Waits, polling, for the seconds given: never what a test asserts, only the time it lets late extras arrive. */
inline void KeyedOctets_pause(double seconds)
{
    const double until = TestClock_seconds() + seconds;
    while (TestClock_seconds() < until)
        usleep(5000);
}

/* The octets KeyedOctets_write writes for number, length of them (at least 4): the number, then number * 7 + i. */
inline std::vector<DDS_Octet> KeyedOctets_octetsOf(uint32_t number, DDS_Long length = 8)
{
    std::vector<DDS_Octet> octets((size_t)(length < 4 ? 4 : length));
    for (int b = 0; b < 4; ++b)
        octets[(size_t)b] = (DDS_Octet)(number >> (8 * b));
    for (size_t i = 4; i < octets.size(); ++i)
        octets[i] = (DDS_Octet)(number * 7u + i);
    return octets;
}

/*
 * Writes number on the key, with the source timestamp given or the writer's own (null) and the cookie given (none when
 * empty); the write's result.
 */
inline DDS_ReturnCode_t KeyedOctets_write(DDS_DataWriter *writer, const std::string &key, uint32_t number,
                                          const DDS_Time_t *stamp = nullptr, DDS_Long length = 8,
                                          const std::string &cookie = "")
{
    std::vector<DDS_Octet> octets = KeyedOctets_octetsOf(number, length);
    std::string keyText = key;
    DDS_KeyedOctets sample = {&keyText[0], length, octets.data()};
    DDS_WriteParams_t params;
    DDS_WriteParams_t_initialize(&params);
    if (stamp != nullptr)
        params.source_timestamp = *stamp;
    if (!cookie.empty() &&
        !DDS_OctetSeq_from_array(&params.cookie.value, (const DDS_Octet *)cookie.data(), (DDS_Long)cookie.size())) {
        DDS_WriteParams_t_finalize(&params);
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    const DDS_ReturnCode_t result = DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, &sample, &params);
    DDS_WriteParams_t_finalize(&params);
    return result;
}

/*
 * Writes number on the only instance of an unkeyed octets topic, with the source timestamp given or the writer's own
 * (null); the write's result.
 */
inline DDS_ReturnCode_t UnkeyedOctets_write(DDS_DataWriter *writer, uint32_t number, const DDS_Time_t *stamp = nullptr)
{
    DDS_Octet octets[8] = {};
    for (int b = 0; b < 4; ++b)
        octets[b] = (DDS_Octet)(number >> (8 * b));
    for (size_t i = 4; i < sizeof(octets); ++i)
        octets[i] = (DDS_Octet)(number * 7u + i);
    DDS_Octets sample = {(DDS_Long)sizeof(octets), octets};
    DDS_WriteParams_t params;
    DDS_WriteParams_t_initialize(&params);
    if (stamp != nullptr)
        params.source_timestamp = *stamp;
    const DDS_ReturnCode_t result = DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, &sample, &params);
    DDS_WriteParams_t_finalize(&params);
    return result;
}

inline DDS_ReturnCode_t KeyedOctets_dispose(DDS_DataWriter *writer, const std::string &key)
{
    std::string keyText = key;
    DDS_KeyedOctets sample = {&keyText[0], 0, nullptr};
    return DDS_DataWriter_dispose_untyped_generalI(writer, nullptr, &sample, &DDS_HANDLE_NIL, nullptr);
}

/* The writer's handle of the key's instance, registering it. */
inline DDS_InstanceHandle_t KeyedOctets_register(DDS_DataWriter *writer, const std::string &key)
{
    std::string keyText = key;
    DDS_KeyedOctets sample = {&keyText[0], 0, nullptr};
    return DDS_DataWriter_register_instance_untypedI(writer, &sample);
}

inline uint32_t KeyedOctets_numberOf(const DDS_KeyedOctets *sample)
{
    uint32_t number = 0;
    for (int b = 0; b < 4 && b < sample->length; ++b)
        number |= (uint32_t)sample->value[b] << (8 * b);
    return number;
}

/* True when the sample's octets are those KeyedOctets_write wrote for its number, length octets long. */
inline bool KeyedOctets_intact(const DDS_KeyedOctets *sample, DDS_Long length = 8)
{
    if (sample->length != length)
        return false;
    const uint32_t number = KeyedOctets_numberOf(sample);
    for (DDS_Long i = 4; i < sample->length; ++i) {
        if (sample->value[i] != (DDS_Octet)(number * 7u + (uint32_t)i))
            return false;
    }
    return true;
}

/* One read or take of everything the reader holds, appended to held; false when it found nothing. */
inline bool KeyedOctets_readOrTake(DDS_DataReader *reader, bool take, std::vector<KeyedOctetsHeld> *held,
                                   DDS_Long length = 8)
{
    return LoanedSamples_readOrTake<DDS_KeyedOctets>(
        reader, take, [&](const DDS_KeyedOctets *sample, const DDS_SampleInfo &info) {
            KeyedOctetsHeld each = {"", 0, info};
            if (sample != nullptr) {
                each.key = sample->key != nullptr ? sample->key : "(no key)";
                each.number = KeyedOctets_intact(sample, length) ? KeyedOctets_numberOf(sample) : 0xFFFFFFFFu;
            }
            held->push_back(each);
        });
}

/* One read or take of everything a reader of unkeyed octets holds, appended to held with the key "". */
inline bool UnkeyedOctets_readOrTake(DDS_DataReader *reader, bool take, std::vector<KeyedOctetsHeld> *held)
{
    return LoanedSamples_readOrTake<DDS_Octets>(
        reader, take, [&](const DDS_Octets *sample, const DDS_SampleInfo &info) {
            KeyedOctetsHeld each = {"", 0, info};
            if (sample != nullptr) {
                DDS_KeyedOctets view = {nullptr, sample->length, sample->value};
                each.number = KeyedOctets_intact(&view) ? KeyedOctets_numberOf(&view) : 0xFFFFFFFFu;
            }
            held->push_back(each);
        });
}

/* One take of everything a reader of keyed or of unkeyed octets holds, appended to held. */
inline bool KeyedOctets_takeEither(DDS_DataReader *reader, bool keyed, std::vector<KeyedOctetsHeld> *held)
{
    return keyed ? KeyedOctets_readOrTake(reader, true, held) : UnkeyedOctets_readOrTake(reader, true, held);
}

/* Takes until count samples or changes were taken or the bound passed; what was taken. */
inline std::vector<KeyedOctetsHeld> KeyedOctets_takeUntil(DDS_DataReader *reader, size_t count, DDS_Long length = 8)
{
    std::vector<KeyedOctetsHeld> took;
    KeyedOctets_eventually([&] {
        KeyedOctets_readOrTake(reader, true, &took, length);
        return took.size() >= count;
    });
    return took;
}

/* The numbers per key of samples with data, in the order held. */
inline std::map<std::string, std::vector<uint32_t>> KeyedOctets_numbersByKey(const std::vector<KeyedOctetsHeld> &held)
{
    std::map<std::string, std::vector<uint32_t>> byKey;
    for (const KeyedOctetsHeld &each : held) {
        if (each.info.valid_data)
            byKey[each.key].push_back(each.number);
    }
    return byKey;
}

#endif
