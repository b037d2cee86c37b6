// The driver entry-point table: built-in defaults and lookup by name.
#pragma once

#include "cnct_record.h"

namespace lk {

// Replaces the default of every slot whose entry point the module exports; the slots without a
// default take whatever is found (none when missing).
void LookUpEntries(CNCT_RECORD* h, HMODULE module);

// Whether a slot still holds its built-in default.
bool IsDefault(const CNCT_RECORD* h, CnctDriverEntry slot);

}  // namespace lk
