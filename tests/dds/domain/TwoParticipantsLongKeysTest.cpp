/*
 * Instances told apart by their keys across the wire, between two of our
 * participants over UDPv4 loopback: keys whose serialized form exceeds the
 * sixteen octets of a key hash (which then is a digest of the key), keys that
 * differ only in their last or first character, keys as long as the key bound
 * allows, and keys short enough that the key hash is the serialized key
 * itself. Each instance keeps its own samples, handle and key on the other
 * side, and a disposal of one leaves the others alone.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/domain/SampleInfo.h"

namespace {

const DDS_Long kLongKeysAlive = 1;
const DDS_Long kLongKeysDisposed = 2;

/* A key of length characters: prefix repeated, then the last character given (none when 0). */
std::string LongKeys_keyOf(size_t length, char fill, char last = 0)
{
    std::string key(length, fill);
    if (last != 0 && length > 0)
        key[length - 1] = last;
    return key;
}

class TwoParticipantsLongKeys : public ::testing::Test, protected LoopbackPair {
protected:
    void SetUp() override
    {
        factory = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory, nullptr);
    }
    void TearDown() override { deleteAll(); }

    void makeEndpoints(const LoopbackProperties &properties)
    {
        matched.reset();
        makeDiscovering("TwoParticipantsLongKeys", "LongKeysOctets", "DDS::KeyedOctets",
                        DDS_KeyedOctetsTypeSupport_register_type, properties);
        if (HasFatalFailure())
            return;
        reader = KeyedOctets_makeReader(subscriber, &topics[1]->description, &matched);
        ASSERT_NE(reader, nullptr);
        DDS_DataWriterQos writerQos;
        DDS_DataWriterQos_initialize(&writerQos);
        writerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        writerQos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        writerQos.protocol.rtps_reliable_writer.heartbeat_period = {0, 20000000u};
        writerQos.protocol.rtps_reliable_writer.fast_heartbeat_period = {0, 5000000u};
        writerQos.protocol.rtps_reliable_writer.late_joiner_heartbeat_period = {0, 5000000u};
        writerQos.protocol.rtps_reliable_writer.max_heartbeat_retries = DDS_LENGTH_UNLIMITED;
        DDS_DataWriterListener writerListener = {};
        writerListener.listener_data = &matched;
        writerListener.on_publication_matched = MatchedCounts_onPublicationMatched;
        writer = DDS_Publisher_create_datawriter(publisher, topics[0], &writerQos, &writerListener,
                                                 DDS_PUBLICATION_MATCHED_STATUS);
        DDS_DataWriterQos_finalize(&writerQos);
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(KeyedOctets_eventually([&] { return matched.both(1); }));
    }

    /* The key the reader gives for an instance handle; "(failed)" when it gives none. */
    std::string readerKeyOf(const DDS_InstanceHandle_t &handle)
    {
        std::vector<char> buffer(1 << 16);
        DDS_KeyedOctets holder = {buffer.data(), 0, nullptr};
        if (DDS_DataReader_get_key_value_untypedI(reader, &holder, &handle) != DDS_RETCODE_OK)
            return "(failed)";
        return holder.key;
    }

    /* The numbers of the samples with data the reader holds of one instance, read, not taken. */
    std::vector<uint32_t> readInstance(const DDS_InstanceHandle_t &handle, std::set<std::string> *keys)
    {
        std::vector<uint32_t> numbers;
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
        void **received = nullptr;
        DDS_Long count = 0;
        if (DDS_DataReader_read_or_take_instance_untypedI(reader, &isLoan, &received, &count, &infos, 0, 0,
                                                          DDS_BOOLEAN_TRUE, nullptr, sizeof(DDS_KeyedOctets), -1,
                                                          &handle, nullptr, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK,
                                                          DDS_ANY_STATE_MASK, DDS_BOOLEAN_FALSE) != DDS_RETCODE_OK)
            return numbers;
        for (DDS_Long i = 0; i < count; ++i) {
            const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(&infos, i);
            const DDS_KeyedOctets *sample = static_cast<const DDS_KeyedOctets *>(received[i]);
            if (!info->valid_data || sample == nullptr)
                continue;
            numbers.push_back(KeyedOctets_numberOf(sample));
            keys->insert(sample->key != nullptr ? sample->key : "(no key)");
        }
        DDS_DataReader_return_loan_untypedI(reader, received, count, &infos);
        return numbers;
    }

    MatchedCounts matched;
    DDS_DataReader *reader = nullptr;
    DDS_DataWriter *writer = nullptr;
};

/*
 * Two rounds of writes on each key, then a disposal of one: the reader holds each key's samples under one handle of
 * its own, the writer's handle of that key, in order and with the key intact; its key value of that handle is the
 * key; reading that instance gives its samples only. The disposal changes that instance alone, once.
 */
TEST_F(TwoParticipantsLongKeys, EachKeyIsAnInstanceOfItsOwnAndADisposalLeavesTheOthersAlone)
{
    const struct {
        const char *name;
        LoopbackProperties properties;
        std::vector<std::string> keys;
    } cases[] = {
        {"digests of keys differing at the end or the start",
         {},
         {"k", LongKeys_keyOf(40, 'a', '0'), LongKeys_keyOf(40, 'a', '1'), "b" + LongKeys_keyOf(39, 'a', '0'),
          LongKeys_keyOf(17, 'z'), LongKeys_keyOf(12, 'z')}},
        {"keys as long as the bound allows",
         {},
         {LongKeys_keyOf(1023, 'q', '0'), LongKeys_keyOf(1023, 'q', '1'), "r" + LongKeys_keyOf(1022, 'q', '0'),
          LongKeys_keyOf(600, 'q', '0')}},
        {"keys whose hash is the key itself",
         {{"dds.builtin_type.keyed_octets.max_key_size", "11"}},
         {"", "x", LongKeys_keyOf(10, 'p', '0'), LongKeys_keyOf(10, 'p', '1'), "o" + LongKeys_keyOf(9, 'p', '0'),
          LongKeys_keyOf(9, 'p', '0')}},
        {"keys longer than a key buffer of the default bound",
         {{"dds.builtin_type.keyed_octets.max_key_size", "6000"}},
         {LongKeys_keyOf(5000, 's', '0'), LongKeys_keyOf(5000, 's', '1'), LongKeys_keyOf(3000, 's', '0'), "t"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        ASSERT_NO_FATAL_FAILURE(makeEndpoints(c.properties));
        std::map<std::string, std::string> writerHandles;
        for (const std::string &key : c.keys)
            writerHandles[key] = KeyedOctets_handleText(KeyedOctets_register(writer, key));
        ASSERT_EQ(writerHandles.size(), c.keys.size());
        std::set<std::string> distinctHandles;
        for (const auto &each : writerHandles)
            distinctHandles.insert(each.second);
        ASSERT_EQ(distinctHandles.size(), c.keys.size()) << "two keys share a handle on the writer";

        std::map<std::string, std::vector<uint32_t>> written;
        uint32_t number = 0;
        for (int round = 0; round < 2; ++round) {
            for (const std::string &key : c.keys) {
                ASSERT_EQ(KeyedOctets_write(writer, key, number), DDS_RETCODE_OK) << key.size();
                written[key].push_back(number++);
            }
        }
        std::vector<KeyedOctetsHeld> held;
        ASSERT_TRUE(KeyedOctets_eventually([&] {
            held.clear();
            KeyedOctets_readOrTake(reader, false, &held);
            return held.size() >= number;
        }));
        ASSERT_EQ(held.size(), (size_t)number);
        EXPECT_EQ(KeyedOctets_numbersByKey(held), written);

        std::map<std::string, DDS_InstanceHandle_t> readerHandles;
        for (const KeyedOctetsHeld &each : held) {
            const auto found = readerHandles.find(each.key);
            if (found == readerHandles.end())
                readerHandles[each.key] = each.info.instance_handle;
            else
                EXPECT_EQ(KeyedOctets_handleText(found->second), KeyedOctets_handleText(each.info.instance_handle))
                    << "one key, two handles: key of " << each.key.size();
        }
        ASSERT_EQ(readerHandles.size(), c.keys.size());
        for (const auto &each : readerHandles) {
            SCOPED_TRACE("key of " + std::to_string(each.first.size()) + " characters");
            EXPECT_EQ(KeyedOctets_handleText(each.second), writerHandles[each.first]);
            EXPECT_TRUE(readerKeyOf(each.second) == each.first);
            std::set<std::string> keys;
            EXPECT_EQ(readInstance(each.second, &keys), written[each.first]);
            EXPECT_EQ(keys, std::set<std::string>{each.first});
        }
        std::vector<KeyedOctetsHeld> took;
        ASSERT_TRUE(KeyedOctets_readOrTake(reader, true, &took));
        ASSERT_EQ(took.size(), (size_t)number);

        /* The disposal of the second key (the first's near twin in most cases). */
        const std::string &disposed = c.keys[1];
        ASSERT_EQ(KeyedOctets_dispose(writer, disposed), DDS_RETCODE_OK);
        const std::vector<KeyedOctetsHeld> changes = KeyedOctets_takeUntil(reader, 1);
        ASSERT_EQ(changes.size(), 1u);
        EXPECT_FALSE(changes[0].info.valid_data);
        EXPECT_EQ(changes[0].info.instance_state, kLongKeysDisposed);
        EXPECT_EQ(KeyedOctets_handleText(changes[0].info.instance_handle),
                  KeyedOctets_handleText(readerHandles[disposed]));
        /* A write of every other key, behind the disposal: each instance still alive, the disposed one left out. */
        for (const std::string &key : c.keys) {
            if (key != disposed)
                ASSERT_EQ(KeyedOctets_write(writer, key, number++), DDS_RETCODE_OK);
        }
        std::vector<KeyedOctetsHeld> after = KeyedOctets_takeUntil(reader, c.keys.size() - 1);
        KeyedOctets_pause(0.2);
        KeyedOctets_readOrTake(reader, true, &after);
        ASSERT_EQ(after.size(), c.keys.size() - 1);
        for (const KeyedOctetsHeld &each : after) {
            EXPECT_TRUE(each.info.valid_data);
            EXPECT_EQ(each.info.instance_state, kLongKeysAlive) << each.key.size();
            EXPECT_NE(each.key, disposed);
            EXPECT_EQ(KeyedOctets_handleText(each.info.instance_handle),
                      KeyedOctets_handleText(readerHandles[each.key]));
        }
    }
}

/*
 * A key longer than the bound (which counts the terminating NUL) is refused by the write, which says so; nothing of it reaches the reader, and a
 * sample of a key within the bound, written after, does.
 */
TEST_F(TwoParticipantsLongKeys, AKeyBeyondTheBoundIsRefusedAndNothingOfItArrives)
{
    ASSERT_NO_FATAL_FAILURE(makeEndpoints({{"dds.builtin_type.keyed_octets.max_key_size", "64"}}));
    EXPECT_NE(KeyedOctets_write(writer, LongKeys_keyOf(64, 'w'), 1), DDS_RETCODE_OK);
    EXPECT_NE(KeyedOctets_write(writer, LongKeys_keyOf(2000, 'w'), 2), DDS_RETCODE_OK);
    ASSERT_EQ(KeyedOctets_write(writer, LongKeys_keyOf(63, 'w'), 3), DDS_RETCODE_OK);
    std::vector<KeyedOctetsHeld> took = KeyedOctets_takeUntil(reader, 1);
    KeyedOctets_pause(0.2);
    KeyedOctets_readOrTake(reader, true, &took);
    const std::map<std::string, std::vector<uint32_t>> expected = {{LongKeys_keyOf(63, 'w'), {3}}};
    EXPECT_EQ(KeyedOctets_numbersByKey(took), expected);
    EXPECT_EQ(took.size(), 1u);
}

} // namespace
