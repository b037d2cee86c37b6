// The data-loop calls the driver makes, as the run time exports them.
#pragma once

#include <cstdint>

#include "lk_api.h"

extern "C" {
typedef int16_t(LKAPI* CLOOP_RMT_INPUT_FN)(int16_t character, uintptr_t user);

void LKAPI CLoopRcvControl(void* loop, int32_t on, uint32_t flags);
void LKAPI CLoopOverrideControl(void* loop, int32_t on);
void LKAPI CLoopPauseTranslation(void* loop);
void LKAPI CLoopResumeTranslation(void* loop);
void* LKAPI CLoopRegisterRmtInputChain(void* loop, CLOOP_RMT_INPUT_FN callback, uintptr_t user,
                                       int32_t position);
void LKAPI CLoopUnregisterRmtInputChain(void* node);
}
