/*
 * Received samples of the first-generation dynamic data: the input's first
 * byte picks the byte order and what the reader accepts (unknown enumerators,
 * unknown union discriminators); the rest, in an exact-size heap block, is
 * the parametrized CDR of one fixed type: a mutable structure with optional
 * members, a mutable union, a final union, strings, a wide string, an enum,
 * bounded sequences of primitives and of mutable structures, and an array.
 * The data is sized first, converted into a buffer of exactly that size with
 * its optional-member tree, then written back to the wire form. With bit 3
 * of the first byte the rest goes, encapsulation header included, through
 * the plug-in's deserialize (no endpoint data) into a first-generation
 * sample, which is then serialized again. Whatever the bytes, reads stay
 * inside the data and everything allocated is freed.
 */

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "FuzzSupport.h"
#include "FuzzTypes.h"
#include "cdr/Stream.h"
#include "dds/dynamicdata/DynamicData1TypePlugin.h"
#include "dds/dynamicdata/DynamicDataBufferOptionalMemberTree.h"
#include "dds/dynamicdata/DynamicDataFront.h"
#include "dds/qos/TopicDescription.h"
#include "dds/typecode/TypeCode.h"
#include "osapi/Heap.h"

namespace {

/* The plug-in converts with the indexed clone its support makes. */
DDS_TypeCode *indexedZooType()
{
    DDS_TypeCode *zoo = FuzzTypes_zoo(DDS_MUTABLE_EXTENSIBILITY, false);
    DDS_TCError ex = 0;
    DDS_TypeCode *indexed =
        DDS_TypeCodeFactory_clone_tc_optimizedI(DDS_TypeCodeFactory_get_instance(), zoo, DDS_BOOLEAN_FALSE, &ex);
    FuzzTypes_delete(zoo);
    return indexed;
}

QELCdrStream over(char *bytes, int32_t length, uint8_t littleEndian)
{
    QELCdrStream s;
    QELCdrStream_init(&s);
    QELCdrStream_setBuffer(&s, bytes, length);
    QELCdrStream_setEndianness(&s, littleEndian);
    return s;
}

} // namespace

/* The plug-in's own receive path, as a reader without endpoint data runs it. */
void throughPlugin(const DDS_TypeCode *type, char *received, size_t length)
{
    DDS_DynamicData_g_implementationSelector = 0;
    DDS_DynamicDataProperty property{};
    property.buffer_max_size = -1;
    DDS_DynamicData sample;
    memset(&sample, 0, sizeof(sample));
    if (!DDS_DynamicData_initialize(&sample, type, &property))
        return;
    sample._buffer.typeProperty.max_size_serialized = 1u << 20;
    sample._buffer.typeProperty.initialSerializedSize = -1;
    QELCdrStream in = over(received, (int32_t)length, 1);
    void *target = &sample;
    if (DDS_DynamicDataTypePlugin_deserialize(nullptr, &target, nullptr, &in, QEL_TRUE, QEL_TRUE, nullptr)) {
        char *wire = (char *)malloc(length * 4 + 256);
        QELCdrStream out = over(wire, (int32_t)(length * 4 + 256), 1);
        DDS_DynamicDataTypePlugin_serialize(nullptr, &sample, &out, QEL_TRUE, 1, QEL_TRUE, nullptr);
        free(wire);
    }
    DDS_DynamicData_finalize(&sample);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static DDS_TypeCode *type = nullptr;
    static DDS_Long capacity = 0;
    if (type == nullptr) {
        FuzzSupport_quietLogs();
        type = indexedZooType();
        capacity = DDS_DynamicDataTypePlugin_get_maximum_member_count_across_level(type);
    }
    if (size < 1 || type == nullptr || capacity < 0)
        return 0;
    const uint8_t mode = data[0];
    const size_t length = size - 1;
    char *received = (char *)malloc(length > 0 ? length : 1);
    memcpy(received, data + 1, length);

    if (mode & 8) {
        throughPlugin(type, received, length);
        free(received);
        return 0;
    }
    DDS_DynamicDataTypePluginStreamMemberPositionInfo *entries =
        (DDS_DynamicDataTypePluginStreamMemberPositionInfo *)calloc((size_t)capacity + 1, sizeof(*entries));
    uint64_t stamp = 0;
    DDS_DynamicDataTypePluginPositionWindow window{&stamp, (uint32_t)capacity, entries};
    PRESTypePluginSampleAssignabilityProperty assignability{(mode & 2) ? QEL_TRUE : QEL_FALSE,
                                                            (mode & 4) ? QEL_TRUE : QEL_FALSE};
    DDS_DynamicDataTypePluginTypeInfo info{type, type, type, DDS_BOOLEAN_TRUE};
    uint8_t littleEndian = (uint8_t)(mode & 1);

    uint32_t needed = 0;
    QELCdrStream sizing = over(received, (int32_t)length, littleEndian);
    if (DDS_DynamicDataTypePlugin_parametrized_cdr_to_cdr(&needed, &window, nullptr, DDS_BOOLEAN_FALSE, &sizing,
                                                          nullptr, &info, &assignability) &&
        needed < (1u << 20)) {
        char *internal = (char *)malloc(needed > 0 ? needed : 1);
        DDS_DynamicDataOptionalMemberTree *tree = DDS_DynamicDataOptionalMemberTree_new(4, -1, 4, 1);
        DDS_DynamicDataOptionalMemberIterator it{tree, tree->root, tree->root, 1, 0};
        QELCdrStream in = over(received, (int32_t)length, littleEndian);
        QELCdrStream out = over(internal, (int32_t)needed, littleEndian);
        if (DDS_DynamicDataTypePlugin_parametrized_cdr_to_cdr(nullptr, &window, &it, DDS_BOOLEAN_FALSE, &in, &out,
                                                              &info, &assignability)) {
            /* The size pass is what buffers are made from: the real pass may not need more. */
            if ((uint32_t)(out.currentPosition - out.bufferStart) > needed)
                abort();
            int32_t written = (int32_t)(out.currentPosition - out.bufferStart);
            size_t room = (size_t)written * 4 + 256;
            char *wire = (char *)malloc(room);
            QELCdrStream back = over(internal, written, littleEndian);
            QELCdrStream w = over(wire, (int32_t)room, littleEndian);
            DDS_DynamicDataOptionalMemberIterator again{tree, nullptr, tree->root->firstChild, 1, 0};
            DDS_DynamicDataTypePlugin_cdr_to_parametrized_cdr(nullptr, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE, nullptr,
                                                              &back, &w, &again, &info, DDS_BOOLEAN_TRUE);
            free(wire);
        }
        DDS_DynamicDataOptionalMemberTree_delete(tree);
        free(internal);
    }
    free(entries);
    free(received);
    return 0;
}
