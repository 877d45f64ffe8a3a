#include <string.h>

#include "mig/Rtps.h"
#include "mig/RtpsBitmap.h"

namespace {

/* The set after a fixed part of fixedSize bytes whose last word is numBits. */
QELBool decodeSet(MIGRtpsBitmap *self, const unsigned char **cursor, QELBool swap, int32_t length,
                  int32_t fixedSize, QELBool fragmentSet)
{
    const QELBool littleEndian = !swap; /* the host is little-endian */
    const unsigned char *in = *cursor;
    if (length < fixedSize) {
        self->numBits = 0;
        return QEL_FALSE;
    }
    int32_t numBits = (int32_t)MIGRtps_read32(in + fixedSize - 4, littleEndian);
    if (numBits < 0 || numBits > MIG_RTPS_BITMAP_BITS_MAX) {
        self->numBits = 0;
        return QEL_FALSE;
    }
    int32_t words = (numBits + 31) / 32;
    if (length - fixedSize < 4 * words) {
        self->numBits = 0;
        return QEL_FALSE;
    }
    REDASequenceNumber lead = {0, 0};
    if (fragmentSet) {
        lead.low = MIGRtps_read32(in, littleEndian);
    } else {
        MIGRtps_readSequenceNumber(in, &lead, littleEndian);
        /*
         * Sequence numbers start at 1: a set below that names none a writer
         * can have. The empty set at 0 stays, as the form readers send to
         * say they know nothing yet.
         */
        const int64_t base = MIGRtps_snToInt64(&lead);
        if (base < 0 || (base == 0 && numBits != 0)) {
            self->numBits = 0;
            return QEL_FALSE;
        }
    }
    self->lead = lead;
    self->numBits = numBits;
    memset(self->bits, 0, sizeof(self->bits));
    for (int32_t word = 0; word < words; ++word) {
        self->bits[word] = MIGRtps_read32(in + fixedSize + 4 * word, littleEndian);
    }
    *cursor = in + fixedSize + 4 * words;
    return QEL_TRUE;
}

} // namespace

QELBool MIGRtpsBitmap_deserialize(MIGRtpsBitmap *self, const unsigned char **cursor, QELBool swap, int32_t length)
{
    return decodeSet(self, cursor, swap, length, 12, QEL_FALSE);
}

QELBool MIGRtpsBitmap_deserializeFragmentNumberSet(MIGRtpsBitmap *self, const unsigned char **cursor, QELBool swap,
                                                   int32_t length)
{
    return decodeSet(self, cursor, swap, length, 8, QEL_TRUE);
}
