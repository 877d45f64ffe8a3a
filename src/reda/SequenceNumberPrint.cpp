#include "log/Log.h"
#include "reda/SequenceNumber.h"
#include "reda/String.h"

void REDASequenceNumber_print(const REDASequenceNumber *self, const char *description, int indent)
{
    REDAString_printIndent(indent);
    if (description != nullptr) {
        QELLog_debugPrint("%s: ", description);
    }
    QELLog_debugPrint("(%#010X,%08X)\n", (unsigned int)self->high, (unsigned int)self->low);
}
