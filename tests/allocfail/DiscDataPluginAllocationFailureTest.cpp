#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "cdr/StreamTestSupport.h"
#include "disc/EndpointTestSupport.h"
#include "disc/ParticipantData.h"
#include "disc/PublicationData.h"
#include "disc/SubscriptionData.h"
#include "log/Log.h"
#include "pres/common/TypePluginTestSupport.h"
#include "support/FailingHeap.h"

namespace {

using Bytes = EndpointBytes;
using Properties = std::vector<std::pair<std::string, std::string>>;

int DiscDataPluginAllocationFailure_dropLine(const char *)
{
    return 0;
}

/*
 * One discovery data kind: its table, the limits its endpoint reads, a received list touching every pooled value
 * but the role name (whose buffer comes from the name pool as well: a sample with both names would take two of
 * the pool's buffers, which is sized by the sample count).
 */
struct DiscDataPluginAllocationFailureKind {
    const char *name;
    PRESTypePlugin *(*table)(void);
    Properties limits;
    Bytes list;
};

Bytes DiscDataPluginAllocationFailure_participantList()
{
    Bytes bytes = {0, 3, 0, 0};
    const Bytes body = endpointList({
        endpointParameter(0x0050, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 1, 0xc1}),
        endpointParameter(0x0016, {1, 1, 0, 0}),
        endpointParameter(0x002c, {2, 0, 0, 0, 7, 7, 0, 0}),
        endpointParameter(0x0059, {1, 0, 0, 0, 2, 0, 0, 0, 'a', 0, 0, 0, 2, 0, 0, 0, 'b', 0, 0, 0}),
        endpointParameter(0x4014, {4, 0, 0, 0, 't', 'a', 'g', 0}),
        endpointParameter(0x0062, {2, 0, 0, 0, 'n', 0, 0, 0}),
        endpointParameter(0x8010, {1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}),
        endpointParameter(0x1001, {2, 0, 0, 0, 'c', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
        endpointParameter(0x1002, {2, 0, 0, 0, 'p', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
        endpointParameter(0x0032,
                          {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 127, 0, 0, 1}),
        endpointParameter(0x0031,
                          {1, 0, 0, 0, 0x1c, 0x1d, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 127, 0, 0, 1}),
    });
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

Bytes DiscDataPluginAllocationFailure_endpointList(bool publication)
{
    Bytes bytes = {0, 3, 0, 0};
    const Bytes body = endpointList({
        endpointParameter(0x005a, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 1, 2}),
        endpointParameter(0x0005, {3, 0, 0, 0, 'T', 'p', 0, 0}),
        endpointParameter(0x0007, {3, 0, 0, 0, 'T', 'y', 0, 0}),
        endpointParameter(0x002c, {2, 0, 0, 0, 7, 7, 0, 0}),
        endpointParameter(0x002d, {1, 0, 0, 0, 6, 0, 0, 0}),
        endpointParameter(0x002e, {1, 0, 0, 0, 5, 0, 0, 0}),
        endpointParameter(0x0029, {1, 0, 0, 0, 2, 0, 0, 0, 'A', 0, 0, 0}),
        endpointParameter(0x0059, {1, 0, 0, 0, 2, 0, 0, 0, 'a', 0, 0, 0, 2, 0, 0, 0, 'b', 0, 0, 0}),
        endpointParameter(0x1003, {1, 0, 0, 0, 2, 0, 0, 0, 'c', 0, 0, 0, 2, 0, 0, 0, 'd', 0, 0, 0}),
        endpointParameter(0x0062, {2, 0, 0, 0, 'n', 0, 0, 0}),
        endpointParameter(0x002f,
                          {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 127, 0, 0, 1}),
        publication ? endpointParameter(0x8006, {0, 0, 0, 0})
                    : endpointParameter(0x0035, {2, 0, 0,   0, 'c', 0, 0, 0, 2, 0, 0,   0, 'r', 0, 0, 0, 2, 0,
                                                 0, 0, 'k', 0, 0,   0, 2, 0, 0, 0, 'x', 0, 0,   0, 0, 0, 0, 0}),
    });
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

std::vector<DiscDataPluginAllocationFailureKind> DiscDataPluginAllocationFailure_kinds()
{
    const Properties endpointLimits = {{"DiscBuiltinUserDataMaxLength", "64"},
                                       {"DiscBuiltinTopicDataMaxLength", "16"},
                                       {"DiscBuiltinTopicGroupDataMaxLength", "16"},
                                       {"DiscBuiltinPartitionMaxLength", "32"},
                                       {"DiscBuiltinMaxPartitions", "4"},
                                       {"DiscBuiltinPropertyListMaxLength", "4"},
                                       {"DiscBuiltinPropertyStringMaxLength", "100"},
                                       {"DiscBuiltinDataTagListMaxLength", "2"},
                                       {"DiscBuiltinDataTagStringMaxLength", "40"},
                                       {"DiscBuiltinTypeCodeMaxLength", "64"},
                                       {"DiscBuiltinLocatorFilterSeqMaxLength", "2"},
                                       {"DiscBuiltinLocatorFilterExpMaxLength", "10"},
                                       {"DiscBuiltinCFTPropertyMaxLength", "128"},
                                       {"DiscBTOLST", "-1"}};
    return {
        {"participant",
         DISCBuiltinTopicParticipantDataPlugin_get,
         {{"DiscBuiltinPropertyListMaxLength", "4"},
          {"DiscBuiltinPropertyStringMaxLength", "100"},
          {"DiscBuiltinUserDataMaxLength", "16"},
          {"DiscTransportInfoListMaxLength", "2"},
          {"DiscIdentityTokenLength", "512"},
          {"DiscPermissionsTokenLength", "512"}},
         DiscDataPluginAllocationFailure_participantList()},
        {"publication", DISCBuiltinTopicPublicationDataPlugin_get, endpointLimits,
         DiscDataPluginAllocationFailure_endpointList(true)},
        {"subscription", DISCBuiltinTopicSubscriptionDataPlugin_get, endpointLimits,
         DiscDataPluginAllocationFailure_endpointList(false)},
    };
}

class DiscDataPluginAllocationFailure : public ::testing::Test {
protected:
    void SetUp() override { QELLog_setPrintFunction(DiscDataPluginAllocationFailure_dropLine); }
    void TearDown() override { QELLog_setPrintFunction(nullptr); }

    static bool deserialize(PRESTypePlugin *plugin, PRESTypePluginEndpointData data, void **sample, const Bytes &list)
    {
        TestStream in(list);
        return plugin->deserialize(data, sample, nullptr, &in.stream, QEL_TRUE, QEL_TRUE, nullptr) != QEL_FALSE;
    }

    static Bytes serialize(PRESTypePlugin *plugin, PRESTypePluginEndpointData data, const void *sample)
    {
        TestStream out(4096);
        if (!plugin->serialize(data, sample, &out.stream, QEL_TRUE, QEL_CDR_ENCAPSULATION_ID_PL_CDR_LE, QEL_TRUE,
                               nullptr)) {
            return Bytes();
        }
        return out.written();
    }

    /*
     * The parameters of a written list but those a reader keeps its sample without when their pool has no buffer
     * (properties, data tags, transport infos and security tokens are dropped with a warning, as a list over the
     * configured limits is; a content filter that cannot be kept leaves the filtering to the reader).
     */
    static std::vector<std::pair<uint16_t, Bytes>> withoutDroppable(const Bytes &list)
    {
        std::vector<std::pair<uint16_t, Bytes>> out;
        for (size_t at = 4; at + 4 <= list.size();) {
            const uint16_t id = (uint16_t)(list[at] | list[at + 1] << 8);
            const size_t length = (size_t)(list[at + 2] | list[at + 3] << 8);
            if (id != 0x0059 && id != 0x1003 && id != 0x1001 && id != 0x1002 && id != 0x8010 && id != 0x0035) {
                out.push_back(std::make_pair(id, Bytes(list.begin() + at + 4, list.begin() + at + 4 + length)));
            }
            at += 4 + length;
        }
        return out;
    }

    /* A received sample and its handle, read unarmed: what a reader holds. */
    struct Held {
        void *sample;
        void *handle;
    };

    static uint64_t reportedSweep(const char *what, const char *kind, uint64_t reached)
    {
        if (getenv("QEL_ALLOCFAIL_REPORT") != nullptr) {
            printf("%s %s: %llu allocations\n", what, kind, (unsigned long long)reached);
        }
        return reached;
    }
};

/* An endpoint either attaches whole, its pools serving a received sample, or attaches not at all and leaves nothing. */
TEST_F(DiscDataPluginAllocationFailure, AttachFailsWhole)
{
    for (const DiscDataPluginAllocationFailureKind &kind : DiscDataPluginAllocationFailure_kinds()) {
        PRESTypePlugin *plugin = kind.table();
        ASSERT_NE(plugin, nullptr);
        for (bool andAllLater : {false, true}) {
            const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
                TestEndpointInfo info(1, kind.limits);
                PRESTypePluginEndpointData data;
                bool fired;
                {
                    FailingHeapScope scope(k, andAllLater);
                    data = plugin->on_endpoint_attached(nullptr, info.get(), QEL_TRUE, nullptr);
                    fired = scope.end();
                }
                if (data == nullptr) {
                    EXPECT_TRUE(fired) << kind.name << " k " << k;
                    data = plugin->on_endpoint_attached(nullptr, info.get(), QEL_TRUE, nullptr);
                }
                EXPECT_NE(data, nullptr) << kind.name << " k " << k;
                if (data == nullptr) {
                    return false;
                }
                void *handle = nullptr;
                void *sample = plugin->get_sample(data, &handle);
                EXPECT_NE(sample, nullptr) << kind.name << " k " << k;
                if (sample != nullptr) {
                    EXPECT_TRUE(deserialize(plugin, data, &sample, kind.list)) << kind.name << " k " << k;
                    plugin->return_sample(data, sample, handle);
                }
                plugin->on_endpoint_detached(data);
                return fired;
            });
            EXPECT_GT(reportedSweep("attach", kind.name, reached), 3u) << kind.name;
        }
    }
}

/*
 * A sample read past the pools' initial buffers grows them: a failure there refuses the sample, every buffer
 * it took goes back, the samples held before keep their values and the next sample reads.
 */
TEST_F(DiscDataPluginAllocationFailure, ReceiveFailsWholeAndKeepsTheHeldSamples)
{
    for (const DiscDataPluginAllocationFailureKind &kind : DiscDataPluginAllocationFailure_kinds()) {
        PRESTypePlugin *plugin = kind.table();
        ASSERT_NE(plugin, nullptr);
        for (bool andAllLater : {false, true}) {
            const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
                TestEndpointInfo info(1, kind.limits);
                PRESTypePluginEndpointData data = plugin->on_endpoint_attached(nullptr, info.get(), QEL_TRUE, nullptr);
                EXPECT_NE(data, nullptr);
                if (data == nullptr) {
                    return false;
                }
                std::vector<Held> held;
                Bytes expected;
                for (int i = 0; i < 2; ++i) {
                    Held h = {nullptr, nullptr};
                    h.sample = plugin->get_sample(data, &h.handle);
                    EXPECT_NE(h.sample, nullptr);
                    EXPECT_TRUE(deserialize(plugin, data, &h.sample, kind.list));
                    held.push_back(h);
                }
                expected = serialize(plugin, data, held[0].sample);
                EXPECT_FALSE(expected.empty()) << kind.name;
                Held next = {nullptr, nullptr};
                bool read = false;
                bool readArmed = false;
                bool fired;
                {
                    FailingHeapScope scope(k, andAllLater);
                    next.sample = plugin->get_sample(data, &next.handle);
                    if (next.sample != nullptr) {
                        read = deserialize(plugin, data, &next.sample, kind.list);
                    }
                    fired = scope.end();
                }
                readArmed = read;
                if (next.sample != nullptr && !read) {
                    EXPECT_TRUE(fired) << kind.name << " k " << k;
                    plugin->return_sample(data, next.sample, next.handle);
                    next.sample = nullptr;
                }
                if (next.sample == nullptr) {
                    EXPECT_TRUE(fired) << kind.name << " k " << k;
                    next.sample = plugin->get_sample(data, &next.handle);
                    EXPECT_NE(next.sample, nullptr) << kind.name << " k " << k;
                    EXPECT_TRUE(next.sample != nullptr && deserialize(plugin, data, &next.sample, kind.list))
                        << kind.name << " k " << k;
                }
                held.push_back(next);
                for (size_t i = 0; i < held.size(); ++i) {
                    const Held &h = held[i];
                    if (h.sample == nullptr) {
                        continue;
                    }
                    const Bytes written = serialize(plugin, data, h.sample);
                    if (i == 2 && readArmed && fired) {
                        EXPECT_TRUE(withoutDroppable(expected) == withoutDroppable(written))
                            << kind.name << " k " << k << " " << endpointHexOf(written);
                    } else {
                        EXPECT_EQ(endpointHexOf(expected), endpointHexOf(written))
                            << kind.name << " k " << k << " sample " << i;
                    }
                    {
                        plugin->return_sample(data, h.sample, h.handle);
                    }
                }
                plugin->on_endpoint_detached(data);
                return fired;
            });
            EXPECT_GT(reportedSweep("receive", kind.name, reached), 0u) << kind.name;
        }
    }
}

} // namespace
