/*
 * Outside input of the presentation records: the first byte picks the byte
 * order and what the rest is. A received sample signature is read from an
 * exact-size heap window (any read past it is caught) and, when accepted,
 * written back and compared; a property value is parsed as per-encapsulation
 * sizes, a pool buffer limit, an encapsulation token, a boolean and a number.
 * Selectors from 0xF0 copy the rest, as remote discovery data, into caller
 * buffers of a room the input picks (each an exact-size heap window), and
 * read a sequence element at an index the input picks.
 */

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "dds/qos/DataPolicies.h"
#include "dds/qos/EntityNamePolicy.h"
#include "dds/qos/PresentationIdentities.h"
#include "pres/common/PropertyQosPolicy.h"
#include "pres/common/SampleSignature.h"
#include "pres/common/Sequence.h"
#include "pres/common/TypePluginDefault.h"

namespace {

void readSignature(const uint8_t *data, size_t size, uint8_t little)
{
    char *bytes = (char *)malloc(size > 0 ? size : 1);
    memcpy(bytes, data, size);
    QELCdrStream stream;
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, bytes, (int32_t)size);
    QELCdrStream_setEndianness(&stream, little);
    PRESSampleSignature signature;
    memset(&signature, 0, sizeof(signature));
    if (PRESSampleSignature_deserialize(nullptr, &signature, &stream)) {
        if (signature.length > PRES_SAMPLE_SIGNATURE_VALUE_MAX_LENGTH) {
            abort();
        }
        const int32_t read = QELCdrStream_getCurrentPositionOffset(&stream);
        char *copy = (char *)malloc((size_t)read + 8);
        QELCdrStream out;
        QELCdrStream_init(&out);
        QELCdrStream_setBuffer(&out, copy, read);
        QELCdrStream_setEndianness(&out, little);
        out.zeroPadding = 1;
        if (!PRESSampleSignature_serialize(nullptr, &signature, &out) ||
            QELCdrStream_getCurrentPositionOffset(&out) != read ||
            memcmp(copy + read - (int32_t)signature.length, bytes + read - (int32_t)signature.length,
                   signature.length) != 0) {
            abort();
        }
        free(copy);
    }
    free(bytes);
}

void parseValue(const uint8_t *data, size_t size)
{
    const std::string text = FuzzSupport_text(data, size);
    const PRESTypePluginProperty entries[2] = {
        {"dds.data_writer.history.memory_manager.fast_pool.pool_buffer_max_size", text.c_str(), 0},
        {"v", text.c_str(), 0},
    };
    const PRESTypePluginPropertyList list = {2, entries};
    const QELCdrEncapsulationId ids[4] = {0, 1, 6, 7};
    int32_t values[4];
    QELBool found = 0;
    if (PRESTypePlugin_getEncapsulationPropertyValueAsInt(values, &found, "v", &list, 4, ids)) {
        for (int32_t value : values) {
            if (value < -1) {
                abort();
            }
        }
    }
    if (PRESTypePlugin_getPoolBufferMaxSize(&list, 2) < -1) {
        abort();
    }
    QELCdrEncapsulationId id = 0;
    (void)PRESTypePlugin_tokenToEncapsulationId(&id, text.c_str());
    QELBool flag = 0;
    (void)PRESTypePlugin_getBooleanPropertyValue(&flag, &list, "v");
    (void)PRESCommon_parseBooleanTrue(text.c_str());
}

/* The octets as the source of an octet copy into a destination of the room the first octet gives. */
void copyOctets(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return;
    }
    const int32_t room = data[0];
    DDS_Octet *window = (DDS_Octet *)malloc((size_t)room + 1);
    PRESSequenceOctet destination = {room, 0, window};
    const PRESSequenceOctet source = {(DDS_Long)(size - 1), (DDS_Long)(size - 1), (DDS_Octet *)data + 1};
    if (PRESOctetSeq_copyIntoBuffer(&destination, &source) &&
        (destination.length > room || PRESOctetSeq_compare(&destination, &source) != 0)) {
        abort();
    }
    free(window);
}

/*
 * Names separated by zero octets, each with the value of its first octet;
 * the first two octets give the destination's slots and string room.
 */
void copyNamedValues(const uint8_t *data, size_t size)
{
    if (size < 2) {
        return;
    }
    const int32_t slots = data[0] % 16;
    const int32_t room = data[1];
    const std::string text((const char *)data + 2, size - 2);
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= text.size() && names.size() < 32) {
        const size_t end = text.find('\0', start);
        names.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    std::vector<PRESNamedValue> from(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        from[i] = {(char *)names[i].c_str(), names[i].empty() ? 0 : (int32_t)(signed char)names[i][0]};
    }
    PRESNamedValue *elements = (PRESNamedValue *)malloc(sizeof(PRESNamedValue) * (size_t)(slots + 1));
    char *area = (char *)malloc((size_t)room + 1);
    const PRESNamedValueSeq source = {(int32_t)from.size(), (int32_t)from.size(), from.data(), 0, 0, nullptr};
    PRESHeaderAndNamedValueSeq destination = {0, 0, 0u, 0, 0u, {slots, 0, elements, room, 0, area}};
    const PRESHeaderAndNamedValueSeq headed = {1, 2, 3u, 4, 5u, source};
    if (PRESCommon_copyHeaderAndNamedValueSequence(&destination, &headed)) {
        if (destination.sequence.stringUsed > room || destination.sequence.length > slots ||
            PRESCommon_compareHeaderAndNamedValueSequence(&destination, &headed) != 0) {
            abort();
        }
    }
    free(area);
    free(elements);
}

/* An element of a sequence over the octets, at the index the first octet gives, both forms. */
void getElement(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return;
    }
    const DDS_Long index = (DDS_Long)(int8_t)data[0];
    const DDS_Long length = (DDS_Long)(size - 1);
    DDS_Octet *octets = (DDS_Octet *)malloc(size);
    memcpy(octets, data + 1, size - 1);
    std::vector<DDS_Octet *> pointers((size_t)length);
    for (DDS_Long i = 0; i < length; ++i) {
        pointers[(size_t)i] = &octets[i];
    }
    DDS_OctetSeq contiguous = DDS_SEQUENCE_INITIALIZER;
    DDS_OctetSeq discontiguous = DDS_SEQUENCE_INITIALIZER;
    if (DDS_OctetSeq_loan_contiguous(&contiguous, octets, length, length) &&
        DDS_OctetSeq_loan_discontiguous(&discontiguous, pointers.data(), length, length)) {
        for (const DDS_OctetSeq *seq : {&contiguous, &discontiguous}) {
            DDS_Octet *element = (DDS_Octet *)PRESDDSSequence_get((const PRESDDSSequence *)seq, index, 1);
            const bool inside = index >= 0 && index < length;
            if ((element != nullptr) != inside || (inside && element != &octets[index])) {
                abort();
            }
        }
        DDS_OctetSeq_unloan(&contiguous);
        DDS_OctetSeq_unloan(&discontiguous);
    }
    free(octets);
}

/* The text as an entity name into a 256-character buffer. */
void copyEntityName(const uint8_t *data, size_t size)
{
    const std::string text = FuzzSupport_text(data, size);
    char *buffer = (char *)malloc(256);
    PRESEntityNameQosPolicy destination = {buffer, nullptr};
    const PRESEntityNameQosPolicy source = {(char *)text.c_str(), nullptr};
    if (PRESEntityNameQosPolicy_copy(&destination, &source) != (strlen(text.c_str()) < 256)) {
        abort();
    }
    free(buffer);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport_quietLogs();
    if (size < 1) {
        return 0;
    }
    const uint8_t selector = data[0];
    if ((selector & 0x80u) == 0u) {
        readSignature(data + 1, size - 1, selector & 1u);
    } else if (selector < 0xF0u) {
        parseValue(data + 1, size - 1);
    } else {
        switch (selector & 0x3u) {
        case 0:
            copyOctets(data + 1, size - 1);
            break;
        case 1:
            copyNamedValues(data + 1, size - 1);
            break;
        case 2:
            getElement(data + 1, size - 1);
            break;
        default:
            copyEntityName(data + 1, size - 1);
            break;
        }
    }
    return 0;
}
