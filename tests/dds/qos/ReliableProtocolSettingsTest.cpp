#include <gtest/gtest.h>

#include <functional>

#include "dds/qos/LogCaptureTestSupport.h"
#include "dds/qos/PresentationEndpointQos.h"
#include "dds/qos/ReliableProtocol.h"
#include "dds/qos/SaveContextTestSupport.h"

namespace reliable_protocol_settings_test {

namespace {

typedef DDS_RtpsReliableWriterProtocol_t W;
typedef DDS_RtpsReliableReaderProtocol_t R;

const W WRITER_DEFAULT = DDS_RTPS_RELIABLE_WRITER_PROTOCOL_DEFAULT;
const R READER_DEFAULT = DDS_RTPS_RELIABLE_READER_PROTOCOL_DEFAULT;

template <typename P>
void expectRules(const char *method, DDS_Boolean (*check)(const P *), const P &defaults,
                 std::initializer_list<std::pair<std::function<void(P &)>, const char *>> rows)
{
    int i = 0;
    for (const auto &row : rows) {
        P settings = defaults;
        row.first(settings);
        LogCapture log;
        EXPECT_EQ(row.second == nullptr, check(&settings) != 0) << "row " << i;
        EXPECT_EQ(row.second ? std::string(method) + ":" + row.second : std::string(), log.take()) << "row " << i;
        i++;
    }
}

} // namespace

TEST(ReliableProtocolSettings, WriterRules)
{
    expectRules<W>("DDS_RtpsReliableWriterProtocol_is_consistentI", DDS_RtpsReliableWriterProtocol_is_consistentI,
                   WRITER_DEFAULT,
                   {
                       {[](W &) {}, nullptr},
                       {[](W &s) { s.high_watermark = -1; s.low_watermark = 50; }, nullptr},
                       {[](W &s) { s.high_watermark = 5; s.low_watermark = 5; },
                        "inconsistent QoS policies: high_watermark and low_watermark\n"},
                       {[](W &s) { s.virtual_heartbeat_period = {0, 0u}; },
                        "inconsistent QoS policy: virtual heartbeat_period\n"},
                       {[](W &s) { s.fast_heartbeat_period = {4, 0u}; },
                        "inconsistent QoS policies: fast_heartbeat_period and heartbeat_period\n"},
                       {[](W &s) { s.heartbeat_period = DDS_DURATION_INFINITE_VALUE; },
                        "inconsistent QoS policy: heartbeat_period\n"},
                       {[](W &s) { s.min_nack_response_delay = {86401, 0u}; },
                        "inconsistent QoS policy: min_nack_response_delay\n"},
                       {[](W &s) { s.min_nack_response_delay = {1, 0u}; },
                        "inconsistent QoS policies: min_nack_response_delay and max_nack_response_delay\n"},
                       {[](W &s) { s.disable_positive_acks_min_sample_keep_duration = {2, 0u}; },
                        "inconsistent QoS policies: disable_positive_acks_min_sample_keep_duration and "
                        "disable_positive_acks_max_sample_keep_duration\n"},
                       {[](W &s) {
                            s.disable_positive_acks_min_sample_keep_duration = {2, 0u};
                            s.disable_positive_acks_enable_adaptive_sample_keep_duration = DDS_BOOLEAN_FALSE;
                        },
                        nullptr},
                       {[](W &s) { s.min_send_window_size = -5; }, nullptr},
                       {[](W &s) { s.min_send_window_size = 0; }, "inconsistent QoS policy: min_send_window_size\n"},
                       {[](W &s) { s.send_window_increase_factor = 100; },
                        "inconsistent QoS policy: send_window_increase_factor\n"},
                       {[](W &s) { s.multicast_resend_threshold = 0; },
                        "inconsistent QoS policy: multicast_resend_threshold\n"},
                   });
}

TEST(ReliableProtocolSettings, ReaderRules)
{
    expectRules<R>("DDS_RtpsReliableReaderProtocol_is_consistentI", DDS_RtpsReliableReaderProtocol_is_consistentI,
                   READER_DEFAULT,
                   {
                       {[](R &) {}, nullptr},
                       {[](R &s) { s.min_heartbeat_response_delay = {0, 0u}; }, nullptr},
                       {[](R &s) { s.nack_period = {0, 0u}; }, "inconsistent QoS policy: nack_period\n"},
                       {[](R &s) { s.min_heartbeat_response_delay = {1, 0u}; },
                        "inconsistent QoS policies: min_heartbeat_response_delay and max_heartbeat_response_delay\n"},
                       {[](R &s) { s.receive_window_size = 0; }, "inconsistent QoS policy: receive_window_size\n"},
                       {[](R &s) { s.samples_per_app_ack = -1; }, nullptr},
                       {[](R &s) { s.samples_per_app_ack = 0; }, "inconsistent QoS policy: samples_per_app_ack\n"},
                   });
    R settings;
    DDS_RtpsReliableReaderProtocol_t_get_default(&settings);
    EXPECT_TRUE(DDS_RtpsReliableReaderProtocol_equalI(&settings, &READER_DEFAULT, DDS_BOOLEAN_FALSE));
}

TEST(ReliableProtocolSettings, EqualityReportsTheFirstDifferenceOnlyWhenAsked)
{
    W other = WRITER_DEFAULT;
    other.virtual_heartbeat_period = {1, 0u};
    other.multicast_resend_threshold = 9;
    LogCapture log;
    EXPECT_FALSE(DDS_RtpsReliableWriterProtocol_is_equalI(&WRITER_DEFAULT, &other, DDS_BOOLEAN_FALSE));
    EXPECT_EQ("", log.take());
    EXPECT_FALSE(DDS_RtpsReliableWriterProtocol_is_equalI(&WRITER_DEFAULT, &other, DDS_BOOLEAN_TRUE));
    EXPECT_EQ("DDS_RtpsReliableWriterProtocol_is_equalI:!equal virtual_heartbeat_period\n", log.take());

    /* Fields without an XML form still count. */
    W spin = WRITER_DEFAULT;
    spin.disable_positive_acks_enable_spin_wait = DDS_BOOLEAN_TRUE;
    EXPECT_FALSE(DDS_RtpsReliableWriterProtocol_is_equalI(&WRITER_DEFAULT, &spin, DDS_BOOLEAN_FALSE));
    EXPECT_TRUE(DDS_RtpsReliableWriterProtocol_is_equalI(&WRITER_DEFAULT, &WRITER_DEFAULT, DDS_BOOLEAN_FALSE));
}

TEST(ReliableProtocolSettings, SavesWriteEveryNamedChild)
{
    SavedText reader = saveAllWays([](QELXMLSaveContext *c) {
        DDS_RtpsReliableReaderProtocol_save("rtps_reliable_reader", &READER_DEFAULT, nullptr, c);
    });
    EXPECT_TRUE(reader.consistent);
    EXPECT_EQ(0u, reader.text.find("<rtps_reliable_reader>\n    <min_heartbeat_response_delay>\n"));
    EXPECT_NE(std::string::npos, reader.text.find("    <receive_window_size>256</receive_window_size>\n"));
    EXPECT_NE(std::string::npos,
              reader.text.find("    <samples_per_app_ack>1</samples_per_app_ack>\n</rtps_reliable_reader>\n"));

    SavedText writer = saveAllWays([](QELXMLSaveContext *c) {
        DDS_RtpsReliableWriterProtocol_save("rtps_reliable_writer", &WRITER_DEFAULT, nullptr, c);
    });
    EXPECT_TRUE(writer.consistent);
    EXPECT_NE(std::string::npos, writer.text.find("    <virtual_heartbeat_period>\n        <sec>-1</sec>\n"
                                                  "        <nanosec>0</nanosec>\n"));
    EXPECT_NE(std::string::npos, writer.text.find("    <samples_per_virtual_heartbeat>LENGTH_UNLIMITED</samples_per_virtual_heartbeat>\n"));
    EXPECT_NE(std::string::npos, writer.text.find("    <max_bytes_per_nack_response>131072</max_bytes_per_nack_response>\n"));
    EXPECT_EQ(std::string::npos, writer.text.find("disable_positive_acks_sample_min_separation"));
    EXPECT_EQ(std::string::npos, writer.text.find("disable_positive_acks_enable_spin_wait"));
    EXPECT_NE(std::string::npos,
              writer.text.find("    <multicast_resend_threshold>2</multicast_resend_threshold>\n</rtps_reliable_writer>\n"));
}

TEST(ReliableProtocolSettings, ConvertToTheCoreSettings)
{
    PRESPsWriterQos writerCore = {};
    DDS_RtpsReliableWriterProtocol_to_presentation_qos_policy(&WRITER_DEFAULT, &writerCore);
    EXPECT_EQ(1, writerCore.reliable_writer.high_watermark);
    EXPECT_EQ(3, writerCore.reliable_writer.heartbeat_period.sec);
    EXPECT_EQ(-1, writerCore.reliable_writer.virtual_heartbeat_period.sec);
    EXPECT_EQ(1, writerCore.reliable_writer.disable_positive_acks_enable_adaptive_sample_keep_duration);
    EXPECT_EQ(0x33333333u, writerCore.reliable_writer.max_nack_response_delay.frac);

    PRESPsReaderQos readerCore = {};
    DDS_RtpsReliableReaderProtocol_to_presentation_qos_policy(&READER_DEFAULT, &readerCore);
    EXPECT_EQ(256, readerCore.reliable_reader.receive_window_size);
    EXPECT_EQ(0x7FFFFFFFu, readerCore.reliable_reader.max_heartbeat_response_delay.frac);
}

} // namespace reliable_protocol_settings_test
