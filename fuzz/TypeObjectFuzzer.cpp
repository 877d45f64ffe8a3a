/*
 * A TypeObject received in discovery data: the input is read by the factory
 * (sized, laid out in one block, filled) under modest limits. One that is
 * accepted is written again, copied into a block of its own size, written
 * from the copy (both writings must be byte-identical) and searched for its
 * fully qualified name. It is then converted to a TypeCode and, when that
 * succeeds, back to a TypeObject, compared with itself and with the result,
 * and checked for assignability both ways.
 */

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "FuzzSupport.h"
#include "cdr/TypeCode.h"
#include "osapi/Heap.h"
#include "typeobject/TypeObjectAssignability.h"
#include "typeobject/TypeObjectCdr.h"
#include "typeobject/TypeObjectFactory.h"
#include "typeobject/TypeObjectFromTypeCode.h"
#include "typeobject/TypeObjectLibrary.h"
#include "typeobject/TypeObjectToTypeCode.h"

namespace {

/* The bytes a TypeObject is written as; null (and size 0) when it cannot be written. */
char *writeTypeObject(const QELCdrTypeObject *typeObject, int32_t *size)
{
    *size = 0;
    uint32_t bound = QELCdrTypeObject_getSerializedSampleSize(nullptr, QEL_FALSE, 0, 0, typeObject);
    if (bound == 0 || bound > (1u << 22)) return nullptr;
    char *bytes = (char *)calloc(bound, 1);
    QELCdrStream stream;
    memset(&stream, 0, sizeof(stream));
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, bytes, (int32_t)bound);
    stream.zeroPadding = 1;
    if (!QELCdrTypeObject_serialize(nullptr, typeObject, &stream, QEL_FALSE, 0, QEL_TRUE, nullptr)) {
        free(bytes);
        return nullptr;
    }
    *size = QELCdrStream_getCurrentPositionOffset(&stream);
    return bytes;
}

/* TypeObject -> TypeCode -> TypeObject, and the comparisons between the two. */
void convertAndCompare(const QELCdrTypeObject *received)
{
    QELCdrTypeObjectAssignabilityProperty options = {0, 0, 0, 0, 1, 1};
    (void)QELCdrTypeObject_equals(received, received, QEL_TRUE);
    QELCdrTypeCode *typeCode = nullptr;
    if (!QELCdrTypeObject_convertToTypeCode(received, &typeCode))
        return;
    QELCdrTypeObject *back = QELCdrTypeObject_createFromTypeCode(nullptr, typeCode);
    if (back != nullptr) {
        (void)QELCdrTypeObject_equals(received, back, QEL_TRUE);
        (void)QELCdrTypeObject_is_assignable(received, back, &options);
        (void)QELCdrTypeObject_is_assignable(back, received, &options);
        QELCdrTypeObject_finalize(back, QEL_TRUE);
        QELOsapiHeap_freeStructure(back);
    }
    QELCdrTypeCode_delete(typeCode);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QELCdrTypeObjectFactory *factory = QELCdrTypeObjectFactory_new(1 << 16, 1 << 20, 4096, 4096, nullptr);
    if (factory == nullptr || size > (1u << 16)) return 0;
    /* An exact-size copy, so a read past the data is caught. */
    char *input = (char *)malloc(size > 0 ? size : 1);
    memcpy(input, data, size);
    QELCdrStream stream;
    memset(&stream, 0, sizeof(stream));
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, input, (int32_t)size);
    QELCdrTypeObjectTypeIdKey key;
    QELCdrTypeObject *received = QELCdrTypeObjectFactory_deserializeTypeObject(factory, &key, &stream);
    if (received != nullptr) {
        int32_t firstSize = 0, secondSize = 0;
        char *first = writeTypeObject(received, &firstSize);
        QELCdrTypeObject *copy = QELCdrTypeObjectFactory_copyTypeObject(factory, received, QEL_TRUE);
        if (copy != nullptr) {
            char *second = writeTypeObject(copy, &secondSize);
            if ((first == nullptr) != (second == nullptr) || firstSize != secondSize ||
                (first != nullptr && memcmp(first, second, (size_t)firstSize) != 0)) {
                abort();
            }
            free(second);
            QELCdrTypeObjectFactory_deleteTypeObject(factory, copy);
        }
        free(first);
        char name[257] = "";
        (void)QELCdrTypeObject_getFullyQualifiedName(received, name, 256);
        convertAndCompare(received);
        QELCdrTypeObjectFactory_deleteTypeObject(factory, received);
    }
    free(input);
    return 0;
}
