#pragma once
// Slot operations of an NLResult through value handles: the getters read the active
// interpretation and hand out copies; filling copies the handle's value in.

#include "nl/nl_result.h"
#include "nl/nl_value.h"

int NLGetSlotValue(NLResult *result, const char *slot_name, NLValue *value);
int NLGetIntSlotValue(NLResult *result, const char *slot_name, int *integer);
int NLGetFloatSlotValue(NLResult *result, const char *slot_name, double *real);
int NLGetStringSlotValue(NLResult *result, const char *slot_name, char *buffer, int size);
int NLGetSlotType(NLResult *result, const char *slot_name, int *type);
int NLGetSlotValueAsString(NLResult *result, const char *slot_name, char *buffer, int size);
int NLFillSlotWithValue(NLResult *result, const char *slot_name, NLValue *value);
