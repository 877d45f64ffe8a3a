#ifndef QEL_DDS_SQLFILTER_SQLFILTERSCANNERI_H
#define QEL_DDS_SQLFILTER_SQLFILTERSCANNERI_H

#include <setjmp.h>
#include <stddef.h>
#include <stdint.h>

#include "dds/sqlfilter/SqlFilterGrammarI.h"

/*
 * The expression scanner's state beside the generated scanner object. A
 * fatal scanner error (out of memory) unwinds to the run that started the
 * scan instead of ending the process.
 */
struct DDS_SqlFilterScanner {
    void *flex;
    jmp_buf fatal;
    /* The private copy of the text (two NUL bytes follow it) and its end. */
    const char *begin;
    const char *end;
    /* The copy while no buffer owns it yet. */
    char *copy;
    /* Allocations left before they fail; -1 when unlimited. Tests set it to reach the fatal errors. */
    int32_t allocationBudget;
};

/* What a scan runs once the scanner holds the text; it returns the scan's result. */
typedef int (*DDS_SqlFilterScannerBody)(DDS_SqlFilterScanner *scanner, void *argument);

/*
 * Creates a scanner over a private copy of text, runs body and destroys the
 * scanner. Returns body's result, or -5 when the scanner failed fatally.
 * allocationBudget as in DDS_SqlFilterScanner.
 */
int DDS_SqlFilterScanner_run(const char *text, size_t length, int32_t allocationBudget, DDS_SqlFilterScannerBody body,
                             void *argument);

/* The next token of the scan (0 at the end), its value stored in *value. */
union DDS_SQLFILTERSTYPE;
int DDS_SqlFilterScanner_next(DDS_SqlFilterScanner *scanner, union DDS_SQLFILTERSTYPE *value);

/* Test hooks: the parse and the parameter scan with a bounded number of scanner allocations. */
int DDS_SqlFilterGrammar_parseWithBudget(const DDS_SqlFilterParseContext *context, const char *text, size_t length,
                                         int32_t allocationBudget);

#endif
