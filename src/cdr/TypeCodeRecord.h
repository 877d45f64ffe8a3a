#ifndef QEL_CDR_TYPECODERECORD_H
#define QEL_CDR_TYPECODERECORD_H

#include <stdint.h>

/*
 * The plain TypeCode record that the TypeCode factory builds and the CDR layer
 * reads (as QELCdrTypeCode). A TypeCode may also be kept in serialized form:
 * then the pointer addresses a byte buffer whose first word, read in machine
 * order, has a bit of 0x80000080 set; plain kind words never have them.
 */
typedef int32_t DDS_TCKind;
#define DDS_TK_NULL 0
#define DDS_TK_SHORT 1
#define DDS_TK_LONG 2
#define DDS_TK_USHORT 3
#define DDS_TK_ULONG 4
#define DDS_TK_FLOAT 5
#define DDS_TK_DOUBLE 6
#define DDS_TK_BOOLEAN 7
#define DDS_TK_CHAR 8
#define DDS_TK_OCTET 9
#define DDS_TK_STRUCT 10
#define DDS_TK_UNION 11
#define DDS_TK_ENUM 12
#define DDS_TK_STRING 13
#define DDS_TK_SEQUENCE 14
#define DDS_TK_ARRAY 15
#define DDS_TK_ALIAS 16
#define DDS_TK_LONGLONG 17
#define DDS_TK_ULONGLONG 18
#define DDS_TK_LONGDOUBLE 19
#define DDS_TK_WCHAR 20
#define DDS_TK_WSTRING 21
#define DDS_TK_VALUE 22
#define DDS_TK_SPARSE 23
#define DDS_TK_RAW 126       /* raw bytes with a length */
#define DDS_TK_RAW_KEYED 127 /* raw bytes with a length, keyed */

/* Kind word: the kind, flags and markers. */
#define QEL_CDR_TYPECODE_KIND_MASK 0xFFF000FFu
#define QEL_CDR_TYPECODE_KIND_AND_EXTENSIBILITY_MASK 0xFFF060FFu
#define QEL_CDR_TYPECODE_FLAG_FINAL 0x4000u
#define QEL_CDR_TYPECODE_FLAG_MUTABLE 0x2000u
#define QEL_CDR_TYPECODE_FLAG_MEMBER_INDEX 0x8000u
#define QEL_CDR_TYPECODE_FLAG_FLAT_DATA 0x10000u
#define QEL_CDR_TYPECODE_FLAG_SHMEM_REF 0x20000u
#define QEL_CDR_TYPECODE_SERIALIZED_MARK 0x80000000u
#define QEL_CDR_TYPECODE_SERIALIZED_TEST 0x80000080u

/* Bounds of 0x7FFFFFFF or more are unbounded. */
#define QEL_CDR_TYPECODE_UNBOUNDED 0x7FFFFFFFu

/* Member flags. */
#define QEL_CDR_TYPECODE_MEMBER_KEY 0x01u
#define QEL_CDR_TYPECODE_MEMBER_REQUIRED 0x02u
/* The label of the default case of a union. */
#define QEL_CDR_TYPECODE_DEFAULT_LABEL 0x40000001

struct DDS_TypeCode;
struct QELXCdrSampleAccessInfo;
struct QELXCdrTypePlugin;
struct QELCdrStream;

/*
 * Serialization hooks a TypeCode may carry: the interpreter calls them for a
 * member of that type instead of running the type's own program. Each gets
 * the execution context's plug-in parameter first. Serialize, deserialize
 * and skip return non-zero on success; the size functions account for their
 * bytes by advancing the caller's counting stream, their results are unused.
 */
struct QELCdrTypeHooks {
    /* (element, stream, 0, encapsulation identifier, 1, endpoint data) */
    int (*serialize)(void *parameter, const void *element, QELCdrStream *stream, uint8_t serializeEncapsulation,
                     uint16_t encapsulationId, uint8_t serializeSample, void *endpointData);
    int (*serializeKey)(void *parameter, const void *element, QELCdrStream *stream, uint8_t serializeEncapsulation,
                        uint16_t encapsulationId, uint8_t serializeKey, void *endpointData);
    /* (element, stream, 0, 1, endpoint data) */
    int (*deserialize)(void *parameter, void *element, QELCdrStream *stream, uint8_t deserializeEncapsulation,
                       uint8_t deserializeSample, void *endpointData);
    int (*deserializeKey)(void *parameter, void *element, QELCdrStream *stream, uint8_t deserializeEncapsulation,
                          uint8_t deserializeKey, void *endpointData);
    /* (stream, 0, 1, endpoint data) */
    int (*skip)(void *parameter, QELCdrStream *stream, uint8_t skipEncapsulation, uint8_t skipSample,
                void *endpointData);
    /* (0, encapsulation identifier, size so far, element) */
    uint32_t (*getSerializedSize)(void *parameter, uint8_t includeEncapsulation, uint16_t encapsulationId,
                                  uint32_t currentSize, const void *element);
    /* (address of the size-limit flag, 0, encapsulation identifier, 0) */
    uint32_t (*getMaxSerializedSize)(void *parameter, uint32_t *sizeLimitReached, uint8_t includeEncapsulation,
                                     uint16_t encapsulationId, uint32_t currentSize);
    uint32_t (*getKeyMaxSerializedSize)(void *parameter, uint32_t *sizeLimitReached, uint8_t includeEncapsulation,
                                        uint16_t encapsulationId, uint32_t currentSize);
    /* (0, encapsulation identifier, 0) */
    uint32_t (*getMinSerializedSize)(void *parameter, uint8_t includeEncapsulation, uint16_t encapsulationId,
                                     uint32_t currentSize);
    /* (sample, 0, 0); 0 on failure */
    int (*initializeSample)(void *sample, int32_t allocatePointers, int32_t allocateMemory);
    /* (sample, type, 0, user parameter, the hooks' user data); 0 on failure */
    int (*initializeSampleWithType)(void *sample, const DDS_TypeCode *type, int32_t allocatePointers,
                                    void *userParameter, void *userData);
    void *userData;
};

/* A default, minimum or maximum value: kind 0 is no value; strings and wide strings are owned. */
struct QELCdrTypeCodeAnnotationValue {
    uint32_t kind;
    union {
        int16_t shortValue;
        uint16_t unsignedShortValue;
        int32_t longValue;
        uint32_t unsignedLongValue;
        float floatValue;
        double doubleValue;
        uint8_t octetValue;
        int64_t longLongValue;
        uint64_t unsignedLongLongValue;
        char *stringValue;
        char16_t *wideStringValue;
        unsigned char bytes[8];
    } value;
};

struct QELCdrTypeCodeAnnotations {
    QELCdrTypeCodeAnnotationValue defaultValue;
    QELCdrTypeCodeAnnotationValue minimumValue;
    QELCdrTypeCodeAnnotationValue maximumValue;
    uint32_t allowedDataRepresentationMask; /* 1 XCDR, 2 XML, 4 XCDR2; 5 by default */
    uint32_t reserved;
};

struct DDS_TypeCode_Representation {
    int32_t id;
    uint8_t isPointer;
    int16_t bits; /* -1: no bit field */
    DDS_TypeCode *type;
};

struct DDS_TypeCode_Member {
    char *name;
    /* Representation 0, held inline. */
    int32_t id;
    uint8_t isPointer;
    int16_t bits;
    DDS_TypeCode *type;
    int32_t ordinal;
    uint32_t labelCount;
    int32_t label;   /* the only label, when there is at most one */
    int32_t *labels; /* all labels, when there are two or more */
    uint8_t flags;   /* bit 0 key, bit 1 required; neither: optional */
    int16_t visibility;
    uint16_t representationCount;
    DDS_TypeCode_Representation *representations; /* two or more representations */
    QELCdrTypeCodeAnnotations annotations;
};

struct DDS_TypeCode {
    uint32_t kind;
    uint8_t isPointer; /* aliases: the alias stands for a pointer to its content */
    int32_t defaultIndex;
    char *name;
    DDS_TypeCode *contentType;
    uint32_t length;
    uint32_t dimensionCount;
    uint32_t *dimensions; /* two or more dimensions; one dimension is in length */
    uint32_t memberCount;
    DDS_TypeCode_Member *members;
    int16_t typeModifier;
    QELCdrTypeCodeAnnotations annotations;
    uint8_t isFactoryOwned;
    QELXCdrSampleAccessInfo *sampleAccessInfo;
    QELXCdrTypePlugin *typePlugin;
    QELCdrTypeHooks *typeHooks;
};

/*
 * A plain record whose kind word carries QEL_CDR_TYPECODE_FLAG_MEMBER_INDEX is
 * this longer one: the member index follows the record (null when it could not
 * be built; readers then search linearly).
 */
struct DDS_TypeCodeIndex;
struct DDS_IndexedTypeCode {
    DDS_TypeCode typeCode;
    DDS_TypeCodeIndex *index;
};

typedef DDS_TypeCode QELCdrTypeCode;
typedef DDS_TypeCode_Member QELCdrTypeCodeMember;
typedef DDS_TypeCode_Representation QELCdrTypeCodeRepresentation;

#endif
