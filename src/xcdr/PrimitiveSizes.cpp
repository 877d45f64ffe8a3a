#include "cdr/Stream.h"
#include "xcdr/Program.h"

uint32_t QELXCdrPrimitive_getWireSize(uint32_t typeCodeKind, QELBool xcdr2)
{
    return QELCdrEncapsulation_getPrimitiveSize(typeCodeKind, xcdr2);
}

uint32_t QELXCdrPrimitive_getWireAlignment(uint32_t typeCodeKind, QELBool xcdr2)
{
    return QELCdrEncapsulation_getPrimitiveAlignment(typeCodeKind, xcdr2);
}

uint32_t QELXCdrPrimitive_getMemorySize(uint32_t typeCodeKind)
{
    return QELCdrEncapsulation_getPrimitiveSize(typeCodeKind, QEL_TRUE);
}
