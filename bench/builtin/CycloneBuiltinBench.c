#include <string.h>

#include "BuiltinTypes.h"
#include "CycloneBuiltinBench.h"
#include "dds/dds.h"
#include "dds/ddsi/ddsi_cdrstream.h"

static DDS_KeyedString g_keyedString;
static DDS_Octets g_octets;
static DDS_KeyedString g_keyedStringRead;
static DDS_Octets g_octetsRead;
static dds_ostream_t g_stream;
static int g_streamReady;

void cycloneBenchSetKeyedString(const char *key, const char *value)
{
    g_keyedString.key = (char *)key;
    g_keyedString.value = (char *)value;
}

void cycloneBenchSetOctets(const unsigned char *octets, uint32_t length)
{
    g_octets.value._buffer = (uint8_t *)octets;
    g_octets.value._length = g_octets.value._maximum = length;
}

uint32_t cycloneBenchWrite(int kind)
{
    if (!g_streamReady) {
        dds_ostream_init(&g_stream, 4096, CDR_ENC_VERSION_2);
        g_streamReady = 1;
    }
    g_stream.m_index = 0;
    if (kind == 0) {
        dds_stream_write_with_byte_order(&g_stream, (const char *)&g_keyedString, DDS_KeyedString_desc.m_ops,
                                         DDSRT_BOSEL_LE);
    } else {
        dds_stream_write_with_byte_order(&g_stream, (const char *)&g_octets, DDS_Octets_desc.m_ops, DDSRT_BOSEL_LE);
    }
    return g_stream.m_index;
}

void cycloneBenchRead(int kind)
{
    dds_istream_t is;
    dds_istream_init(&is, g_stream.m_index, g_stream.m_buffer, CDR_ENC_VERSION_2);
    if (kind == 0) {
        dds_stream_read(&is, (char *)&g_keyedStringRead, DDS_KeyedString_desc.m_ops);
    } else {
        dds_stream_read(&is, (char *)&g_octetsRead, DDS_Octets_desc.m_ops);
    }
    dds_istream_fini(&is);
}
