#include <string.h>

#include "cdr/Md5.h"
#include "cdr/TypeCode.h"
#include "osapi/Heap.h"
#include "reda/String.h"
#include "typeobject/TypeObjectCdr.h"
#include "typeobject/TypeObjectLog.h"
#include "typeobject/TypeObjectSequence.h"
#include "typeobject/TypeObjectTypeId.h"

QEL_LOG_SITE(QELCdrLog_g_masks, QEL_CDR_SUBMODULE_MASK_TYPEOBJECT);

namespace {

uint32_t armSize(const QELCdrTypeObjectTypeLibraryElement *e)
{
    switch (e->kind) {
    case 14: return QELCdrTypeObjectEnumerationType_getSerializedSampleSize(nullptr, QEL_FALSE, 0, 0, &e->value.enumeration_type);
    case 15: return QELCdrTypeObjectBitSetType_getSerializedSampleSize(nullptr, QEL_FALSE, 0, 0, &e->value.bitset_type);
    case 16: return QELCdrTypeObjectAliasType_getSerializedSampleSize(nullptr, QEL_FALSE, 0, 0, &e->value.alias_type);
    case 17: return QELCdrTypeObjectArrayType_getSerializedSampleSize(nullptr, QEL_FALSE, 0, 0, &e->value.array_type);
    case 18:
    case 19:
        return QELCdrTypeObjectSequenceType_getSerializedSampleSize(nullptr, QEL_FALSE, 0, 0, &e->value.sequence_type);
    case 20: return QELCdrTypeObjectMapType_getSerializedSampleSize(nullptr, QEL_FALSE, 0, 0, &e->value.map_type);
    case 21: return QELCdrTypeObjectUnionType_getSerializedSampleSize(nullptr, QEL_FALSE, 0, 0, &e->value.union_type);
    case 22:
        return QELCdrTypeObjectStructureType_getSerializedSampleSize(nullptr, QEL_FALSE, 0, 0, &e->value.structure_type);
    default:
        return QELCdrTypeObjectAnnotationType_getSerializedSampleSize(nullptr, QEL_FALSE, 0, 0,
                                                                       &e->value.annotation_type);
    }
}

QELBool serializeArm(const QELCdrTypeObjectTypeLibraryElement *e, QELCdrStream *s)
{
    switch (e->kind) {
    case 14: return QELCdrTypeObjectEnumerationType_serialize(nullptr, &e->value.enumeration_type, s, QEL_FALSE, 0, QEL_TRUE, nullptr);
    case 15: return QELCdrTypeObjectBitSetType_serialize(nullptr, &e->value.bitset_type, s, QEL_FALSE, 0, QEL_TRUE, nullptr);
    case 16: return QELCdrTypeObjectAliasType_serialize(nullptr, &e->value.alias_type, s, QEL_FALSE, 0, QEL_TRUE, nullptr);
    case 17: return QELCdrTypeObjectArrayType_serialize(nullptr, &e->value.array_type, s, QEL_FALSE, 0, QEL_TRUE, nullptr);
    case 18:
    case 19: return QELCdrTypeObjectSequenceType_serialize(nullptr, &e->value.sequence_type, s, QEL_FALSE, 0, QEL_TRUE, nullptr);
    case 20: return QELCdrTypeObjectMapType_serialize(nullptr, &e->value.map_type, s, QEL_FALSE, 0, QEL_TRUE, nullptr);
    case 21: return QELCdrTypeObjectUnionType_serialize(nullptr, &e->value.union_type, s, QEL_FALSE, 0, QEL_TRUE, nullptr);
    case 22: return QELCdrTypeObjectStructureType_serialize(nullptr, &e->value.structure_type, s, QEL_FALSE, 0, QEL_TRUE, nullptr);
    default:
        return QELCdrTypeObjectAnnotationType_serialize(nullptr, &e->value.annotation_type, s, QEL_FALSE, 0, QEL_TRUE,
                                                        nullptr);
    }
}

bool isTypeKind(int32_t kind)
{
    return kind >= QEL_CDR_TYPE_OBJECT_ENUMERATION_TYPE && kind <= QEL_CDR_TYPE_OBJECT_ANNOTATION_TYPE;
}

} // namespace

QELBool QELCdrTypeObjectTypeLibraryElement_getTypeId(QELCdrTypeObjectTypeLibraryElement *element, char *scratch,
                                                     uint32_t scratchLength)
{
    if (element == nullptr || !isTypeKind(element->kind)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION_s, "unexpected TypeObject element kind");
        return QEL_FALSE;
    }
    uint32_t size = armSize(element);
    if (size > 0x7FFFFFFFu) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_TYPE_OBJECT_LOG_SERIALIZATION_ERROR_s, "Type");
        return QEL_FALSE;
    }
    char *buffer = scratch;
    uint32_t length = scratchLength;
    char *heap = nullptr;
    if (scratch == nullptr || size > scratchLength) {
        if (QELOsapiHeap_allocateBufferAligned(&heap, size, 8) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_TYPE_OBJECT_LOG_ALIGNED_ALLOCATION_FAILURE_dd, (int)size, 8);
            return QEL_FALSE;
        }
        buffer = heap;
        length = size;
    }
    memset(buffer, 0, length);
    QELCdrStream stream;
    memset(&stream, 0, sizeof(stream));
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, buffer, (int32_t)length);
    QELCdrStream_setEndianness(&stream, 0);
    stream.encapsulationId = QEL_CDR_ENCAPSULATION_ID_CDR_BE;
    stream.zeroPadding = 1;
    QELBool ok = serializeArm(element, &stream);
    if (!ok) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_TYPE_OBJECT_LOG_SERIALIZATION_ERROR_s, "Type");
    } else {
        unsigned char digest[16];
        QELCdrStream_computeMD5(&stream, digest);
        uint64_t id = 0;
        for (int i = 8; i < 16; ++i) id = (id << 8) | digest[i];
        element->value.type.property.type_id.kind = (QELCdrTypeObjectTypeKind)element->kind;
        element->value.type.property.type_id.value.id = id;
    }
    if (heap != nullptr) QELOsapiHeap_freeBufferAligned(heap);
    return ok;
}

QELBool QELCdrTypeObject_fillType(QELCdrTypeObjectTypeLibraryElement *element, const QELCdrTypeCode *typeCode,
                                  char *scratch, uint32_t scratchLength)
{
    if (element == nullptr || !isTypeKind(element->kind)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "Type from TypeLibraryElement");
        return QEL_FALSE;
    }
    QELCdrTypeObjectType *header = &element->value.type;
    /* An empty annotation sequence: a buffer it held is released, not dropped. */
    QELCdrTypeObjectAnnotationUsageSeq_set_maximum(&header->annotation, 0);
    int32_t extensibility = 0;
    if (!QELCdrTypeCode_getExtensibilityKind(typeCode, &extensibility)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "TypeCode extensibility kind");
        return QEL_FALSE;
    }
    header->property.flag = extensibility == QEL_CDR_EXTENSIBILITY_FINAL     ? QEL_CDR_TYPE_OBJECT_IS_FINAL
                            : extensibility == QEL_CDR_EXTENSIBILITY_MUTABLE ? QEL_CDR_TYPE_OBJECT_IS_MUTABLE
                                                                             : 0;
    memset(&header->property.type_id, 0, sizeof(header->property.type_id));
    header->property.type_id.kind = QEL_CDR_TYPE_OBJECT_NO_TYPE;

    /* The name buffer the element held is released: the header ends with a copy of the short name. */
    QELCdrTypeObjectObjectName_finalize(&header->property.name);
    char name[QEL_CDR_TYPE_OBJECT_NAME_BUFFER_SIZE];
    if (!QELCdrTypeObject_getNameFromTypeCode(name, typeCode, QEL_TRUE)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "TypeObject name");
        return QEL_FALSE;
    }
    header->property.name = name;
    QELBool ok = QELCdrTypeObjectTypeLibraryElement_getTypeId(element, scratch, scratchLength);
    header->property.name = nullptr;
    if (!ok) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "TypeId");
        return QEL_FALSE;
    }
    if (!QELCdrTypeObject_getNameFromTypeCode(name, typeCode, QEL_FALSE)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "TypeObject name");
        return QEL_FALSE;
    }
    header->property.name = REDAString_duplicate(name);
    if (header->property.name == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_TYPE_OBJECT_LOG_STRING_ALLOCATION_FAILURE_d, (int)strlen(name));
        return QEL_FALSE;
    }
    return QEL_TRUE;
}
