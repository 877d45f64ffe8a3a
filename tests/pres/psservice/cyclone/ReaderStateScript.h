#ifndef QEL_TESTS_PRES_PSSERVICE_CYCLONE_READERSTATESCRIPT_H
#define QEL_TESTS_PRES_PSSERVICE_CYCLONE_READERSTATESCRIPT_H

#include <stdint.h>

#include <map>
#include <ostream>
#include <vector>

/*
 * One script of writes, disposes, unregistrations, reads and takes on two instances, and what each read or take
 * gives. Cyclone's headers and the service's cannot share a file: each side plays it in its own.
 */

enum ReaderStateOp { RS_WRITE, RS_DISPOSE, RS_UNREGISTER, RS_READ, RS_TAKE };

struct ReaderStateStep {
    ReaderStateOp op;
    int32_t key; /* writes, disposes and unregistrations */
};

/* What one sample of a read or take says, with states as the standard numbers them (view 1 new, instance 1/2/4). */
struct ReaderStateInfo {
    int32_t sampleState, viewState, instanceState, validData;
    bool operator==(const ReaderStateInfo &o) const
    {
        return sampleState == o.sampleState && viewState == o.viewState && instanceState == o.instanceState &&
               validData == o.validData;
    }
};

inline std::ostream &operator<<(std::ostream &out, const ReaderStateInfo &i)
{
    return out << "{sample " << i.sampleState << " view " << i.viewState << " instance " << i.instanceState << " valid "
               << i.validData << "}";
}

/* Per access of the script (read or take), per instance key, the samples in order. */
typedef std::vector<std::map<int32_t, std::vector<ReaderStateInfo>>> ReaderStateAccesses;

inline const std::vector<ReaderStateStep> kReaderStateScript = {
    {RS_WRITE, 1},   {RS_WRITE, 2},      {RS_READ, 0},       {RS_WRITE, 1}, {RS_READ, 0}, {RS_TAKE, 0},  {RS_WRITE, 2},
    {RS_DISPOSE, 1}, {RS_READ, 0},       {RS_UNREGISTER, 2}, {RS_READ, 0},  {RS_TAKE, 0}, {RS_WRITE, 1}, {RS_READ, 0},
    {RS_WRITE, 2},   {RS_UNREGISTER, 1}, {RS_DISPOSE, 2},    {RS_READ, 0},  {RS_TAKE, 0}, {RS_READ, 0},
};

/* The script on a reader of Cyclone DDS in this process, on the domain given. */
ReaderStateAccesses ReaderState_runCyclone(int32_t domain);

#endif
