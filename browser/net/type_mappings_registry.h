// The type mappings in the registry: one string value per row under the "Type Mappings" key of
// the application key.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "type_mappings.h"

constexpr char kTypeMappingsKey[] = "Type Mappings";

// Replaces the table with the stored rows, in the registry's enumeration order.
void LoadTypeMappings(HKEY appKey, CTypeMappings& table);
// Replaces the stored rows with the table. False when the key cannot be made again.
bool SaveTypeMappings(HKEY appKey, const CTypeMappings& table);
// Writes the built-in rows under their names from |rowName| (given a string id; the built-in
// texts when empty). Rows of other names stay.
bool WriteDefaultTypeMappings(HKEY appKey, const std::function<std::string(int)>& rowName = {});
// True when start-up must write the defaults: the key, or its "HTML Text" row, is missing or empty.
bool TypeMappingsNeedDefaults(HKEY appKey, const std::function<std::string(int)>& rowName = {});
