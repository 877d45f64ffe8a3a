#include <string.h>

#include "BuiltinTypes.h"
#include "CycloneBuiltinTypes.h"
#include "dds/dds.h"
#include "dds/ddsi/ddsi_cdrstream.h"

/* The appendable types under XCDR2, their final twins (same layout) under XCDR1. */
static const dds_topic_descriptor_t *descriptorOf(int typeIndex, int xcdr2)
{
    switch (typeIndex) {
    case 0:
        return xcdr2 ? &DDS_String_desc : &Final_String_desc;
    case 1:
        return xcdr2 ? &DDS_Octets_desc : &Final_Octets_desc;
    case 2:
        return xcdr2 ? &DDS_KeyedString_desc : &Final_KeyedString_desc;
    default:
        return xcdr2 ? &DDS_KeyedOctets_desc : &Final_KeyedOctets_desc;
    }
}

static char *duplicate(const char *text)
{
    return text != NULL ? dds_string_dup(text) : NULL;
}

int cycloneBuiltinWrite(int typeIndex, const char *key, const char *text, const unsigned char *octets, uint32_t length,
                        int xcdr2, int littleEndian, unsigned char **body, uint32_t *size)
{
    DDS_String string = {(char *)text};
    DDS_KeyedString keyedString = {(char *)key, (char *)text};
    DDS_Octets plain;
    DDS_KeyedOctets keyed;
    memset(&plain, 0, sizeof(plain));
    memset(&keyed, 0, sizeof(keyed));
    plain.value._length = plain.value._maximum = length;
    plain.value._buffer = (uint8_t *)octets;
    keyed.key = (char *)key;
    keyed.value = plain.value;
    const void *samples[] = {&string, &plain, &keyedString, &keyed};
    dds_ostream_t os;
    dds_ostream_init(&os, 0, xcdr2 ? CDR_ENC_VERSION_2 : CDR_ENC_VERSION_1);
    if (dds_stream_write_with_byte_order(&os, (const char *)samples[typeIndex], descriptorOf(typeIndex, xcdr2)->m_ops,
                                         littleEndian ? DDSRT_BOSEL_LE : DDSRT_BOSEL_BE) == NULL) {
        dds_ostream_fini(&os);
        return 0;
    }
    *size = os.m_index;
    *body = dds_alloc(os.m_index > 0 ? os.m_index : 1);
    memcpy(*body, os.m_buffer, os.m_index);
    dds_ostream_fini(&os);
    return 1;
}

int cycloneBuiltinRead(int typeIndex, const unsigned char *body, uint32_t size, int xcdr2, int littleEndian, char **key,
                       char **text, unsigned char **octets, uint32_t *length)
{
    const dds_topic_descriptor_t *desc = descriptorOf(typeIndex, xcdr2);
    const uint32_t version = xcdr2 ? CDR_ENC_VERSION_2 : CDR_ENC_VERSION_1;
    char *copy = dds_alloc(size + 8);
    memcpy(copy, body, size);
    uint32_t offset = 0;
    const int swap = (littleEndian != 0) != (DDSRT_ENDIAN == DDSRT_LITTLE_ENDIAN);
    if (dds_stream_normalize_data(copy, &offset, size, swap, version, desc->m_ops) == NULL) {
        dds_free(copy);
        return 0;
    }
    void *sample = dds_alloc(desc->m_size);
    dds_istream_t is;
    dds_istream_init(&is, size, copy, version);
    dds_stream_read(&is, (char *)sample, desc->m_ops);
    dds_istream_fini(&is);
    *key = NULL;
    *text = NULL;
    *octets = NULL;
    *length = 0;
    const dds_sequence_octet *sequence = NULL;
    switch (typeIndex) {
    case 0:
        *text = duplicate(((DDS_String *)sample)->value);
        break;
    case 1:
        sequence = &((DDS_Octets *)sample)->value;
        break;
    case 2:
        *key = duplicate(((DDS_KeyedString *)sample)->key);
        *text = duplicate(((DDS_KeyedString *)sample)->value);
        break;
    default:
        *key = duplicate(((DDS_KeyedOctets *)sample)->key);
        sequence = &((DDS_KeyedOctets *)sample)->value;
        break;
    }
    if (sequence != NULL) {
        *length = sequence->_length;
        *octets = dds_alloc(sequence->_length > 0 ? sequence->_length : 1);
        if (sequence->_length > 0) {
            memcpy(*octets, sequence->_buffer, sequence->_length);
        }
    }
    dds_sample_free(sample, desc, DDS_FREE_ALL);
    dds_free(copy);
    return 1;
}

void cycloneBuiltinFree(void *buffer)
{
    dds_free(buffer);
}

int cycloneServiceRequestWrite(int32_t serviceId, const unsigned char instanceId[16], const unsigned char *body,
                               uint32_t length, int littleEndian, unsigned char **out, uint32_t *size)
{
    Channel_ServiceRequest request;
    memset(&request, 0, sizeof(request));
    request.service_id = serviceId;
    memcpy(request.instance_id, instanceId, 16);
    request.request_body._length = request.request_body._maximum = length;
    request.request_body._buffer = (uint8_t *)body;
    dds_ostream_t os;
    dds_ostream_init(&os, 0, CDR_ENC_VERSION_1);
    if (dds_stream_write_with_byte_order(&os, (const char *)&request, Channel_ServiceRequest_desc.m_ops,
                                         littleEndian ? DDSRT_BOSEL_LE : DDSRT_BOSEL_BE) == NULL) {
        dds_ostream_fini(&os);
        return 0;
    }
    *size = os.m_index;
    *out = dds_alloc(os.m_index > 0 ? os.m_index : 1);
    memcpy(*out, os.m_buffer, os.m_index);
    dds_ostream_fini(&os);
    return 1;
}
