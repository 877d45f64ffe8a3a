#include "pres/psservice/PsServiceUpperLayer.h"

namespace {

const PRESPsServiceUpperLayer *g_psUpperLayer = nullptr;
const PRESPsServiceMatchingLayer *g_psMatchingLayer = nullptr;

} // namespace

void PRESPsServiceUpperLayer_install(const PRESPsServiceUpperLayer *table)
{
    __atomic_store_n(&g_psUpperLayer, table, __ATOMIC_RELEASE);
}

const PRESPsServiceUpperLayer *PRESPsServiceUpperLayer_get(void)
{
    return __atomic_load_n(&g_psUpperLayer, __ATOMIC_ACQUIRE);
}

void PRESPsServiceMatchingLayer_install(const PRESPsServiceMatchingLayer *table)
{
    __atomic_store_n(&g_psMatchingLayer, table, __ATOMIC_RELEASE);
}

const PRESPsServiceMatchingLayer *PRESPsServiceMatchingLayer_get(void)
{
    return __atomic_load_n(&g_psMatchingLayer, __ATOMIC_ACQUIRE);
}
