#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "pres/psservice/PsReaderFixture.h"
#include "pres/psservice/cyclone/ReaderStateScript.h"
#include "support/TestDomain.h"

/*
 * The script played on a reader of Cyclone DDS in this process and on a keyed reader of the service fed through its
 * remote writer queue: every read and take must give, instance by instance, the same samples with the same sample,
 * view and instance states and valid-data flags.
 */

namespace {

/*
 * The one difference kept on purpose, as the reader queue's own oracle keeps it: a dispose or unregister always
 * leaves the keyed queue an invalid sample that reports the new state, where Cyclone reports it on the instance's
 * unread samples only. Such trailing invalid samples are left out; the state they carry must be Cyclone's.
 */
std::map<int32_t, std::vector<ReaderStateInfo>>
ReaderState_withoutTrailingStateSamples(std::map<int32_t, std::vector<ReaderStateInfo>> ours,
                                        const std::map<int32_t, std::vector<ReaderStateInfo>> &cyclone)
{
    for (auto &entry : ours) {
        const auto found = cyclone.find(entry.first);
        if (found == cyclone.end() || found->second.empty()) {
            continue;
        }
        std::vector<ReaderStateInfo> &samples = entry.second;
        while (samples.size() > found->second.size() && samples.back().validData == 0) {
            EXPECT_EQ(found->second.back().instanceState, samples.back().instanceState) << "instance " << entry.first;
            samples.pop_back();
        }
    }
    return ours;
}

class ReaderStateCycloneTest : public PsReaderFixture {
protected:
    /* The fake type's sample of a key: the key octet, then the next eleven. */
    static void fill(char sample[16], int32_t key)
    {
        memset(sample, 0, 16);
        for (int i = 0; i < 12; ++i) {
            sample[i] = (char)(key + i);
        }
    }
    ReaderStateAccesses runOurs()
    {
        ReaderStateAccesses accesses;
        PRESPsReader *r = reader(0x107, 64);
        EXPECT_NE(nullptr, r);
        if (r == nullptr) {
            return accesses;
        }
        PRESLocalEndpoint *endpoint = &r->endpointEntity.head;
        const MIGRtpsGuid writer = {{0x0A000001u, 2, 3}, 0x102u};
        EXPECT_TRUE(PRESPsReader_addRemoteWriterQueue(endpoint, &writer, nullptr, worker));
        int32_t stamp = 0;
        for (const ReaderStateStep &step : kReaderStateScript) {
            char sample[16];
            fill(sample, step.key);
            const PRESPsReaderWriteTime time = {1, (uint32_t)(++stamp * 1000000)};
            switch (step.op) {
            case RS_WRITE: {
                const PRESPsReaderRemoteWriterSample in = {PRES_PS_READER_ADD_SAMPLE_DATA, sample, time, {}};
                EXPECT_TRUE(PRESPsReader_addSampleToRemoteWriterQueue(endpoint, &in, &writer, worker));
                break;
            }
            case RS_DISPOSE:
            case RS_UNREGISTER: {
                const int32_t kind =
                    step.op == RS_DISPOSE ? PRES_PS_READER_ADD_SAMPLE_DISPOSE : PRES_PS_READER_ADD_SAMPLE_UNREGISTER;
                const PRESPsReaderRemoteWriterSample in = {kind, nullptr, time, handleOf((uint8_t)step.key)};
                EXPECT_TRUE(PRESPsReader_addSampleToRemoteWriterQueue(endpoint, &in, &writer, worker));
                break;
            }
            case RS_READ:
            case RS_TAKE: {
                Loan loan;
                EXPECT_TRUE(step.op == RS_READ ? read(r, loan) : take(r, loan));
                accesses.emplace_back();
                for (int32_t i = 0; i < loan.infoCount; ++i) {
                    const PRESReaderQueueSampleInfo &info = *loan.infos[i];
                    accesses.back()[info.instanceHandle.value[0]].push_back(
                        {info.sampleState, info.viewState, info.instanceState, info.validData ? 1 : 0});
                }
                if (loan.infoCount > 0) {
                    finish(r, loan);
                }
                break;
            }
            }
        }
        return accesses;
    }
};

TEST_F(ReaderStateCycloneTest, ReadsAndTakesAgreeWithCycloneOnEveryState)
{
    const int32_t domain = TestDomain_for("ReaderStateCyclone");
    const ReaderStateAccesses cyclone = ReaderState_runCyclone(domain);
    const ReaderStateAccesses ours = runOurs();
    ASSERT_EQ(cyclone.size(), ours.size());
    size_t samples = 0;
    for (size_t access = 0; access < cyclone.size(); ++access) {
        SCOPED_TRACE("access " + std::to_string(access));
        EXPECT_EQ(cyclone[access], ReaderState_withoutTrailingStateSamples(ours[access], cyclone[access]));
        for (const auto &entry : cyclone[access]) {
            samples += entry.second.size();
        }
    }
    /* The script is not empty on Cyclone's side either. */
    EXPECT_GT(samples, 10u);
}

} // namespace
