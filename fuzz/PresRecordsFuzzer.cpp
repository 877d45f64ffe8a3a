/*
 * Outside input of the presentation records: the first byte picks the byte
 * order and what the rest is. A received sample signature is read from an
 * exact-size heap window (any read past it is caught) and, when accepted,
 * written back and compared; a property value is parsed as per-encapsulation
 * sizes, a pool buffer limit, an encapsulation token, a boolean and a number.
 */

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "FuzzSupport.h"
#include "pres/common/PropertyQosPolicy.h"
#include "pres/common/SampleSignature.h"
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
    } else {
        parseValue(data + 1, size - 1);
    }
    return 0;
}
