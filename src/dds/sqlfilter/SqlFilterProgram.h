#ifndef QEL_DDS_SQLFILTER_SQLFILTERPROGRAM_H
#define QEL_DDS_SQLFILTER_SQLFILTERPROGRAM_H

#include <stdint.h>

#include "dds/qos/SqlFilterGlue.h"
#include "dds/sqlfilter/SqlFilterSampleI.h"
#include "reda/DynamicBufferManager.h"

/*
 * The compiled form of a filter expression and the records that build it:
 * operands (literals, parameters and resolved field names with their access
 * paths), the generator's settings, and the program block the evaluator
 * runs. Everything inside the block is addressed by offsets from the block's
 * start, so that the block can grow by reallocation while it is written.
 */
struct DDS_SqlTypeSupport_DynamicTypePlugin;

/* ---- Compiler error codes (DDS_SqlFilter_getErrorText gives their texts) ---- */
#define DDS_SQLFILTER_ERROR_SYNTAX (-1)
#define DDS_SQLFILTER_ERROR_TYPES (-2)
#define DDS_SQLFILTER_ERROR_PARAM_EXHAUSTED (-3)
#define DDS_SQLFILTER_ERROR_LABEL_EXHAUSTED (-4)
#define DDS_SQLFILTER_ERROR_PARSE_EXHAUSTED (-5)
#define DDS_SQLFILTER_ERROR_PROGRAM_EXHAUSTED (-6)
#define DDS_SQLFILTER_ERROR_UNKNOWN_PARAM (-7)
#define DDS_SQLFILTER_ERROR_COMPARISON (-8)
#define DDS_SQLFILTER_ERROR_LOOKUP (-9)
#define DDS_SQLFILTER_ERROR_FREE (-10)
#define DDS_SQLFILTER_ERROR_QOS (-11)
#define DDS_SQLFILTER_ERROR_COMPILER (-12)
#define DDS_SQLFILTER_ERROR_PARAMETER_STRING (-13)
#define DDS_SQLFILTER_ERROR_EXPRESSION (-14)
#define DDS_SQLFILTER_ERROR_SYMBOL (-15)
#define DDS_SQLFILTER_ERROR_NODE (-16)
#define DDS_SQLFILTER_ERROR_EMPTY (-17)
#define DDS_SQLFILTER_ERROR_NO_TYPECODE (-18)

const char *DDS_SqlFilter_getErrorText(int32_t code);

/* ---- Operands ---- */
#define DDS_SQLFILTER_SYMBOL_PARAMETER 0x80000000u
#define DDS_SQLFILTER_SYMBOL_LITERAL 0x40000000u
#define DDS_SQLFILTER_SYMBOL_KIND_MASK 0x3FFFFFFFu
/* An array of octets, or a hexadecimal octet literal. */
#define DDS_SQLFILTER_KIND_OCTET_BLOCK 1033u

#define DDS_SQLFILTER_FORM_IMMEDIATE 0u
#define DDS_SQLFILTER_FORM_OFFSET 1u
#define DDS_SQLFILTER_FORM_ADDRESS 2u /* an offset from the program block's start */
#define DDS_SQLFILTER_FORM_POOL 3u
#define DDS_SQLFILTER_FORM_PATH 4u

/* GUID members of the sample information a comparison may name. */
#define DDS_SQLFILTER_GUID_NONE 0
#define DDS_SQLFILTER_GUID_WRITER 1
#define DDS_SQLFILTER_GUID_SOURCE 2
#define DDS_SQLFILTER_GUID_READER 3

/* Access path steps: kind in the top four bits of the code, a count in the low twelve. */
#define DDS_SQLFILTER_STEP_DEREFERENCE 1u
#define DDS_SQLFILTER_STEP_LOAD 2u
#define DDS_SQLFILTER_STEP_ADD 3u
#define DDS_SQLFILTER_STEP_UNION_CHECK 4u
#define DDS_SQLFILTER_STEP_NONE 5u
#define DDS_SQLFILTER_STEP_SEQUENCE_CHECK 6u
#define DDS_SQLFILTER_STEP_EMPTY 15u
#define DDS_SqlFilterPathStep_kind(STEP) ((uint32_t)((STEP)->code >> 12))
#define DDS_SqlFilterPathStep_count(STEP) ((uint32_t)((STEP)->code & 0x0FFFu))

struct DDS_SqlFilterPathStep {
    uint16_t code;
    int16_t shortOffset; /* load: offset of the pointer; union check: distance back to the union */
    uint32_t value;      /* add: the offset; union check: the discriminator's kind */
    const DDS_SqlTypeSupport_DynamicTypeLabel *labelTable;
    int32_t index; /* union check: member index; sequence check: element index; -1 unset */
    uint8_t flag;  /* union check: the member is the union's default member */
};

/* A path record in the program's path area: the step count minus one, then the steps. */
struct DDS_SqlFilterPath {
    int32_t count;
    DDS_SqlFilterPathStep steps[1];
};
#define DDS_SqlFilterPath_size(COUNT) \
    ((uint32_t)(offsetof(DDS_SqlFilterPath, steps) + sizeof(DDS_SqlFilterPathStep) * ((uint32_t)(COUNT) + 1u)))

union DDS_SqlFilterValue {
    int32_t integer;
    int64_t longInteger;
    double real;
    uint32_t offset; /* pool offset (form 3), sample offset (form 1), path-store index (form 4 in a node) */
};

/*
 * One operand. A symbol returned by the lookup owns its steps (released with
 * DDS_SqlFilter_freeSymbol); the copies in the generator's nodes keep their
 * steps in the generator instead.
 */
struct DDS_SqlFilterSymbol {
    uint32_t kind; /* kind, with the parameter or literal bit */
    uint32_t length;
    uint32_t form;
    DDS_SqlFilterValue value;
    DDS_SqlFilterSymbol *range; /* low bound of BETWEEN: the high bound */
    DDS_SqlTypeSupport_DynamicType *typeNode;
    int32_t keyFlag; /* -1 undetermined, 0 not key, 1 key */
    int32_t guidTag;
    int32_t stepCount; /* form 4: steps minus one */
    int32_t stepCapacity;
    DDS_SqlFilterPathStep *steps;
};

/* ---- Generator settings (DDS_SqlFilterGeneratorQos, shared with the QoS layer's channel filters) ---- */

/* The constant template every participant copies. */
extern const DDS_SqlFilterGeneratorQos DDS_SQLFILTER_GENERATOR_QOS_DEFAULT;

/* ---- Sample information a filter sees besides the sample ---- */
struct DDS_FilterSampleInfo {
    unsigned char related_sample_writer_guid[16];
    int32_t related_sample_sequence_high;
    uint32_t related_sample_sequence_low;
    unsigned char related_source_guid[16];
    unsigned char related_reader_guid[16];
    int32_t priority;
};

/* Static TypeCodes of the sample information ("DDS_FilterSampleInfo", "DDS_SampleIdentity"). */
DDS_TypeCode *DDS_FilterSampleInfo_get_typecode(void);
DDS_TypeCode *DDS_SampleIdentity_get_typecode(void);

/* ---- The compiled filter ---- */

/* The per-filter deserialization support; its first word is the filter's union map. */
struct DDS_SqlFilterSkipProgram;

struct DDS_SqlTypePlugin {
    DDS_SqlTypeSupportGlobalUnionMap *unionMap;
    DDS_SqlTypeSupport_DynamicTypePlugin *rootPlugin;
    void *sample;
    REDADynamicBufferManager bufferManager;
    uint32_t maxBufferSize;
    DDS_TypeCode *filterSampleTypeCode;
    void *programSet;
    DDS_SqlFilterSkipProgram *skipProgram; /* null: serialized samples are read whole */
};

struct DDS_SqlFilterProgram {
    DDS_SqlTypePlugin typeSupport;
    uint32_t code;  /* offset of the first instruction word */
    uint32_t pool;  /* offset of the constant pool */
    uint32_t paths; /* offset of the access-path area */
    uint8_t keyOnly;
    uint8_t guidOnly;
    int32_t guidTag;
    uint32_t blockSize;
};

/* Instruction classes. */
#define DDS_SQLFILTER_OP_RETURN 1u
#define DDS_SQLFILTER_OP_BRANCH 2u
#define DDS_SQLFILTER_OP_COMPARE 3u
#define DDS_SQLFILTER_OP_PATTERN 4u
#define DDS_SQLFILTER_OP_BRANCH_NO_VALUE 5u

#endif
