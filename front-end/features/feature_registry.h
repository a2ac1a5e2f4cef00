#pragma once
// The process-wide table of feature factories, filled while the library loads. The 25 factories
// are defined with the table in one translation unit, so that whatever links the table (the
// front-end factory does) also links every registration, in the shared library and in a static one.

#include "front-end/features/named_object.h"

// The table; its entries are FrontEndFeatureType objects.
NamedObjectTable *front_end_feature_registry();

// The names the library registers, in registration order.
inline constexpr int FRONT_END_FEATURE_NAME_COUNT = 25;
extern const char *const front_end_feature_names[FRONT_END_FEATURE_NAME_COUNT];
