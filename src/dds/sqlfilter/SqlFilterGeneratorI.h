#ifndef QEL_DDS_SQLFILTER_SQLFILTERGENERATORI_H
#define QEL_DDS_SQLFILTER_SQLFILTERGENERATORI_H

#include "dds/sqlfilter/SqlFilterGrammarI.h"
#include "dds/sqlfilter/SqlFilterProgram.h"

/*
 * The compile context of one expression: the parser asks it for operands
 * and condition nodes, it checks the operand types, and once the parse
 * succeeded it writes the program block. Every failure records the first
 * error code and returns -1 or null.
 */
#define DDS_SQLFILTER_NODE_AND 0
#define DDS_SQLFILTER_NODE_OR 1
#define DDS_SQLFILTER_NODE_COMPARISON 2
#define DDS_SQLFILTER_NODE_UNSET 4095

struct DDS_SqlFilterNode {
    int32_t type;
    int32_t op;
    uint32_t instruction;
    DDS_SqlFilterSymbol left;
    DDS_SqlFilterSymbol right;
    int32_t leftChild;
    int32_t rightChild;
};

struct DDS_SqlFilterGenerator {
    DDS_SqlFilterGeneratorQos qos;
    DDS_SqlFilterNode *nodes;
    int32_t nodeCount;
    int32_t nodeCapacity;
    uint32_t *labels; /* code positions (word index from the code start) by label number */
    int32_t labelCapacity;
    DDS_SqlFilterSymbol *parameters;
    int32_t parameterMax; /* highest defined index, -1 when none */
    int32_t parameterCapacity;
    DDS_SqlFilterSymbol scratch[3];
    int32_t nextScratch;
    int32_t root;
    int32_t nextLabel;
    uint32_t codeCursor; /* words written */
    uint32_t pathCursor; /* bytes of the path area written */
    void *userData;
    uint32_t poolCapacity;
    uint32_t poolUsed;
    uint32_t codeSize;
    uint32_t pathSize;
    int32_t error;
    DDS_SqlFilterProgram *program;
    /* Steps of the nodes' path operands, copied out of the looked-up symbols. */
    DDS_SqlFilterPathStep *pathStore;
    uint32_t pathStoreCount;
    uint32_t pathStoreCapacity;
};

DDS_SqlFilterGenerator *DDS_SqlFilterGenerator_new(const DDS_SqlFilterGeneratorQos *qos, void *userData,
                                                   int32_t *error);
int32_t DDS_SqlFilterGenerator_delete(DDS_SqlFilterGenerator *self);
int32_t DDS_SqlFilterGenerator_deleteWithProgram(DDS_SqlFilterGenerator *self);
int32_t DDS_SqlFilterGenerator_get_error(const DDS_SqlFilterGenerator *self);

DDS_SqlFilterSymbol *DDS_SqlFilterGenerator_makeInteger(DDS_SqlFilterGenerator *self, int32_t value);
DDS_SqlFilterSymbol *DDS_SqlFilterGenerator_makeLongInteger(DDS_SqlFilterGenerator *self, int64_t value);
DDS_SqlFilterSymbol *DDS_SqlFilterGenerator_makeDouble(DDS_SqlFilterGenerator *self, double value);
DDS_SqlFilterSymbol *DDS_SqlFilterGenerator_makeBoolean(DDS_SqlFilterGenerator *self, unsigned char value);
DDS_SqlFilterSymbol *DDS_SqlFilterGenerator_makeNull(DDS_SqlFilterGenerator *self);
DDS_SqlFilterSymbol *DDS_SqlFilterGenerator_makeString(DDS_SqlFilterGenerator *self, const char *first,
                                                       const char *last);
DDS_SqlFilterSymbol *DDS_SqlFilterGenerator_makeHex(DDS_SqlFilterGenerator *self, const char *digits);
DDS_SqlFilterSymbol *DDS_SqlFilterGenerator_getParameter(DDS_SqlFilterGenerator *self, int32_t number);
DDS_SqlFilterSymbol *DDS_SqlFilterGenerator_makeRange(DDS_SqlFilterGenerator *self, DDS_SqlFilterSymbol *low,
                                                      DDS_SqlFilterSymbol *high);

int32_t DDS_SqlFilterGenerator_addComparison(DDS_SqlFilterGenerator *self, DDS_SqlFilterSymbol *left,
                                             DDS_SqlFilterSymbol *right, int32_t op, int release, int pattern);
int32_t DDS_SqlFilterGenerator_addBetween(DDS_SqlFilterGenerator *self, DDS_SqlFilterSymbol *symbol,
                                          DDS_SqlFilterSymbol *range);
int32_t DDS_SqlFilterGenerator_addLogical(DDS_SqlFilterGenerator *self, int32_t left, int32_t right, int32_t type);
int32_t DDS_SqlFilterGenerator_negate(DDS_SqlFilterGenerator *self, int32_t node);

DDS_SqlFilterProgram *DDS_SqlFilterGenerator_generate(DDS_SqlFilterGenerator *self);

/* Parameter storage for the parameter scan: 0, or the negative error code. */
int32_t DDS_SqlFilterGenerator_assertParameter(DDS_SqlFilterGenerator *self, int32_t index);
int32_t DDS_SqlFilterGenerator_setStringParameter(DDS_SqlFilterGenerator *self, uint32_t length, int32_t index,
                                                  const char *text);
int32_t DDS_SqlFilterGenerator_setParameter(DDS_SqlFilterGenerator *self, int32_t index,
                                            const DDS_SqlFilterLiteral *value);

/* The parse actions that drive a generator (the context's generator is a DDS_SqlFilterGenerator). */
extern const DDS_SqlFilterParseActions DDS_SqlFilterGenerator_g_parseActions;

/* Size in words of an operand of this kind and form at word position (from the block start). */
uint32_t DDS_SqlFilterGenerator_operandWords(uint32_t kind, uint32_t form, uint32_t wordPosition);

#endif
