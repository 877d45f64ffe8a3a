#ifndef QEL_XCDR_PROGRAM_H
#define QEL_XCDR_PROGRAM_H

#include <stdint.h>

#include "cdr/TypeCodeRecord.h"
#include "osapi/Types.h"

/*
 * The interpreter's programs: flat arrays of instructions generated once per
 * type, operation, encoding version, byte order and key-only variant, then
 * executed by any number of threads. Programs generated in one run share one
 * list, owned (and freed) by the run's first program.
 */

typedef uint32_t QELXCdrProgramKind;
#define QEL_XCDR_PROGRAM_SERIALIZE 1u
#define QEL_XCDR_PROGRAM_DESERIALIZE 2u
#define QEL_XCDR_PROGRAM_SKIP 4u
#define QEL_XCDR_PROGRAM_GET_SERIALIZED_SIZE 8u
#define QEL_XCDR_PROGRAM_GET_MAX_SERIALIZED_SIZE 16u
#define QEL_XCDR_PROGRAM_GET_MIN_SERIALIZED_SIZE 32u
#define QEL_XCDR_PROGRAM_SERIALIZED_SAMPLE_TO_KEY 64u
#define QEL_XCDR_PROGRAM_INITIALIZE_SAMPLE 128u
#define QEL_XCDR_PROGRAM_ALLOCATED_MEMBERS_SAMPLE 256u

/* "unknown" for anything that is not exactly one kind. */
const char *QELXCdrProgramKind_toString(QELXCdrProgramKind kind);

/* Opcode: family in bits 3-7 (bit 7: sequence of the family in bits 3-6), variant in bits 0-2. */
typedef uint8_t QELXCdrOpcode;
#define QEL_XCDR_OPCODE_COMPLEX 0x08u
#define QEL_XCDR_OPCODE_WSTRING 0x10u
#define QEL_XCDR_OPCODE_DHEADER 0x18u
#define QEL_XCDR_OPCODE_STRING 0x20u
#define QEL_XCDR_OPCODE_MEMBER_HEADER 0x28u
#define QEL_XCDR_OPCODE_SENTINEL 0x30u
#define QEL_XCDR_OPCODE_PRIMITIVE 0x40u
#define QEL_XCDR_OPCODE_ARRAY 0x58u
#define QEL_XCDR_OPCODE_SEQUENCE 0x80u
#define QEL_XCDR_OPCODE_SEQUENCE_OF_COMPLEX 0x88u
#define QEL_XCDR_OPCODE_SEQUENCE_OF_WSTRING 0x90u
#define QEL_XCDR_OPCODE_SEQUENCE_OF_STRING 0xA0u
#define QEL_XCDR_OPCODE_SEQUENCE_OF_PRIMITIVE 0xC0u

#define QEL_XCDR_VARIANT_SERIALIZE 0u
#define QEL_XCDR_VARIANT_DESERIALIZE 1u
#define QEL_XCDR_VARIANT_SKIP 2u
#define QEL_XCDR_VARIANT_INITIALIZE 3u
#define QEL_XCDR_VARIANT_ALLOCATED_MEMBERS 4u

#define QEL_XCDR_OPCODE_FAMILY_MASK 0xF8u
#define QEL_XCDR_OPCODE_VARIANT_MASK 0x07u
inline uint8_t QELXCdrOpcode_getFamily(QELXCdrOpcode opcode) { return (uint8_t)(opcode & QEL_XCDR_OPCODE_FAMILY_MASK); }
inline uint8_t QELXCdrOpcode_getVariant(QELXCdrOpcode opcode) { return (uint8_t)(opcode & QEL_XCDR_OPCODE_VARIANT_MASK); }

/* Where the sample holds a member. */
#define QEL_XCDR_STORAGE_INLINE 0u
#define QEL_XCDR_STORAGE_OPTIONAL 1u
#define QEL_XCDR_STORAGE_EXTERNAL 2u

/* XCDR1 member header forms of a member-header instruction. */
#define QEL_XCDR_MEMBER_HEADER_SHORT 0u
#define QEL_XCDR_MEMBER_HEADER_EXTENDED 1u
#define QEL_XCDR_MEMBER_HEADER_CONTEXT 2u

struct QELXCdrProgram;
struct QELXCdrInlineList;

/* Turns an external-member reference into the member's address. */
typedef void *(*QELXCdrExternalAccessor)(void *reference);

/*
 * One instruction. The two unions hold what the instruction's family needs
 * (see the field comments); fields a family does not use stay zero.
 */
struct QELXCdrInstruction {
    QELXCdrOpcode opcode;
    DDS_TypeCode *type;        /* the member's type; a sequence instruction: the sequence type */
    DDS_TypeCode *elementType; /* sequence instructions: the element type */
    DDS_TypeCode_Member *member; /* null for a discriminator, header, sentinel or base part */
    uint32_t count;
    uint32_t sampleOffsets[4]; /* per sample address modulo 4; only [0] without perAlignmentOffsets */
    uint8_t notInSample;
    uint8_t storageKind;
    uint8_t useAccessor;
    /*
     * A primitive run at a fixed place of the sample (inline, or behind an
     * optional member's pointer) whose values are not checked: copied as one
     * block where the stream's order allows. Set once the program is generated.
     */
    uint8_t plainRun;
    union {
        uint32_t maxLength;              /* strings: bound + 1 (0x7FFFFFFF unbounded) */
        DDS_TypeCode *enumType;          /* primitive runs of an enumeration */
        QELCdrTypeHooks *typeHooks;      /* complex instructions */
        struct {
            uint8_t memberHeaderForm;    /* XCDR1: short, extended or chosen by the context */
            uint8_t lengthCode;          /* XCDR2 EMHEADER length code */
        } header;
        uint32_t primitiveTypeCodeKind;  /* sample programs: primitives */
        QELXCdrProgram *nestedSampleProgram; /* sample programs: complex, sequence and array */
    } u1;
    union {
        uint32_t byteLength;             /* primitive runs: count x memoryElementSize */
        uint32_t characterSize;          /* strings: 1; wide strings 2 (XCDR2) or 4 (XCDR1) */
        QELXCdrProgram *nestedProgram;   /* complex and sequence-of-complex instructions */
    } u2;
    uint32_t primitiveKind; /* primitive runs: the TypeCode kind; strings: wire character size; complex: 1 base part */
    uint32_t alignment;     /* primitive runs: wire alignment of one value */
    uint8_t checkRange;
    uint8_t alignFirst;
    uint8_t memoryElementSize;
    uint8_t wireElementSize;
    /* Sample programs of array types: in-memory size of one element per sample address residue. */
    uint32_t arrayElementSizes[4];
};

struct QELXCdrInstructionIndexEntry {
    uint32_t key;      /* member id, or union label */
    uint32_t position; /* instruction position */
};

/* Sorted by key (unsigned for member ids, signed for labels) so that lookups bisect. */
struct QELXCdrInstructionIndex {
    QELXCdrProgram *program;
    uint32_t count;
    QELXCdrInstructionIndexEntry *entries;
    int32_t defaultPosition; /* -1 when none */
};

/* Used during generation only. */
struct QELXCdrMemberIndexEntry {
    uint32_t memberId;
    uint32_t position;
};

struct QELXCdrInlineList {
    QELXCdrProgram *first;
    QELXCdrProgram *last;
};

struct QELXCdrProgram {
    QELXCdrProgram *next;
    QELXCdrProgram *prev;
    QELXCdrProgramKind kind;
    uint8_t perAlignmentOffsets;
    int32_t discriminatorKind;
    int32_t defaultDiscriminator;
    uint8_t isXcdr2;
    uint8_t hasBaseType;
    uint8_t isUnbounded;
    int32_t extensibility;
    uint16_t encapsulationId;
    int32_t discriminatorIndex;
    int32_t initialAlignment;
    DDS_TypeCode *type;
    QELXCdrInlineList *programList;
    uint8_t ownsProgramList;
    uint32_t instructionCount;
    QELXCdrInstruction *instructions;
    QELXCdrInstructionIndex *memberIdIndex;
    QELXCdrInstructionIndex *labelIndex;
    uint16_t externalStride;
    QELXCdrExternalAccessor externalAccessor;
    uint8_t fastPathAllowed;
    uint8_t baseTypeSentinel;
    uint8_t plainSentinel;
    uint32_t precomputedSize;
    uint8_t keyOnly;
    /*
     * A program that is one run of bytes laid out in the sample as on the wire
     * (a flattened plain structure): its length, 0 for any other program. The
     * run starts at blockOffset in the sample; it is taken as one copy only
     * on a stream in memory's byte order whose position is a multiple of
     * blockAlignmentMask + 1. Set once the program is generated.
     */
    uint32_t blockSize;
    uint32_t blockOffset;
    uint32_t blockAlignmentMask;
};

/* Generation parameters, passed down to nested generations. */
struct QELXCdrProgramParameters {
    uint8_t littleEndian;
    uint8_t xcdr2;
    uint8_t keyOnly;
    uint8_t forKeyHash;
    uint8_t resolveAliases;
    uint8_t enumAsPrimitive;
    uint8_t flattenTypes;
    uint8_t generateFlattenedTypePrograms;
    uint8_t plainSentinel;
    uint8_t baseTypeSentinel;
    uint16_t externalStride;
    QELXCdrExternalAccessor externalAccessor;
};

/* ---- Program records ---- */

/*
 * A new zeroed program on *list (a new list, owned by the program, when *list
 * is null; it is stored back). Null after reporting when memory runs out.
 */
QELXCdrProgram *QELXCdrInterpreter_newProgram(DDS_TypeCode *type, QELXCdrInlineList **list, QELXCdrProgramKind kind,
                                              const QELXCdrProgramParameters *parameters);
/* The owner of a list frees every program of it; a program on a list it does not own is left alone. */
void QELXCdrProgram_delete(QELXCdrProgram *program);
void QELXCdrProgram_finalize(QELXCdrProgram *program);
QELXCdrProgram *QELXCdrProgramList_findProgram(const QELXCdrInlineList *list, const DDS_TypeCode *type,
                                               QELXCdrProgramKind kind);
QELXCdrProgram *QELXCdrProgramList_findProgramForKey(const QELXCdrInlineList *list, const DDS_TypeCode *type,
                                                     QELXCdrProgramKind kind, QELBool keyOnly);
void QELXCdrInlineList_addToEnd(QELXCdrInlineList *list, QELXCdrProgram *program);
void QELXCdrInlineList_remove(QELXCdrInlineList *list, QELXCdrProgram *program);

void QELXCdrProgram_clearInstruction(QELXCdrInstruction *instruction);
/* Positions of instructions that are not a DHEADER, member header or sentinel; -1 when none. */
int32_t QELXCdrProgram_getFirstDataInstruction(const QELXCdrProgram *program);
int32_t QELXCdrProgram_getNextDataInstruction(const QELXCdrProgram *program, int32_t position);
const char *QELXCdrProgram_getMemberName(const QELXCdrInstruction *instruction, const DDS_TypeCode *type);
void QELXCdrProgram_reportGenerationError(const DDS_TypeCode *type, const QELXCdrInstruction *instruction,
                                          QELXCdrProgramKind kind, int32_t messageKind, const char *routine,
                                          int32_t line);

/* ---- Instruction indexes ---- */

/* A new index of capacity entries (count 0, defaultPosition -1); null after reporting when memory runs out. */
QELXCdrInstructionIndex *QELXCdrInstructionIndex_allocate(QELXCdrProgram *program, uint32_t capacity);
void QELXCdrInstructionIndex_delete(QELXCdrInstructionIndex *index);
/* Sorts the entries: as unsigned keys (member ids) or as signed keys (labels). */
void QELXCdrInstructionIndex_sort(QELXCdrInstructionIndex *index, QELBool signedKeys);
/* Position of the entry with that key by bisection; -1 when absent. */
int32_t QELXCdrInstructionIndex_findByMemberId(const QELXCdrInstructionIndex *index, uint32_t memberId);
int32_t QELXCdrInstructionIndex_findByLabel(const QELXCdrInstructionIndex *index, int32_t label);

/* ---- Primitive sizes (in memory: the version-2 size, a wide character being 2 bytes) ---- */
uint32_t QELXCdrPrimitive_getWireSize(uint32_t typeCodeKind, QELBool xcdr2);
uint32_t QELXCdrPrimitive_getWireAlignment(uint32_t typeCodeKind, QELBool xcdr2);
uint32_t QELXCdrPrimitive_getMemorySize(uint32_t typeCodeKind);

#endif
