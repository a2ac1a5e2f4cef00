/* A C host of the NL exports: it loads the library with dlopen, builds a structure and a list
   through the exports and reads their text back. */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "client/mivra.h"

/* Acts as a plain C program would: it opens the library at run time, binds ten exports by name,
   builds a structure and a list from one reused item, and copies their texts into the caller's
   buffers. Each failing export adds to a count instead of stopping the run, so the values are
   still freed and the library closed before the result is returned. */
int nl_c_host_texts(const char *library, char *structure_text, char *list_text, int size);

/* Declares a local pointer called name and returns 2 from the enclosing function if the lookup
   fails. It needs a variable called handle in scope and a typedef called name_t. */
#define BIND(name) \
  name##_t name = (name##_t)dlsym(handle, #name); \
  if (name == NULL) { \
    dlclose(handle); \
    return 2; \
  }

typedef NLValue *(*NLNewValuePublicWrapper_t)(int *);
typedef void (*NLFreeValuePublicWrapper_t)(NLValue *);
typedef int (*NLSetValueToIntPublicWrapper_t)(NLValue *, int);
typedef int (*NLSetValueToFloatPublicWrapper_t)(NLValue *, double);
typedef int (*NLSetValueToStringPublicWrapper_t)(NLValue *, const char *);
typedef int (*NLSetValueToEmptyStructurePublicWrapper_t)(NLValue *);
typedef int (*NLSetValueToEmptyListPublicWrapper_t)(NLValue *);
typedef int (*NLAddFeatureValuePairToStructurePublicWrapper_t)(NLValue *, const char *, NLValue *);
typedef int (*NLAddItemToListPublicWrapper_t)(NLValue *, NLValue *);
typedef int (*NLGetValueAsStringPublicWrapper_t)(NLValue *, char *, int);

/* 0 with both texts; 1 when an export fails, 2 when the library or a name is missing. */
int nl_c_host_texts(const char *library, char *structure_text, char *list_text, int size) {
  void *handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  int failures = 0, status = -1;
  if (handle == NULL) return 2;
  {
    /* All names are bound before the first value exists, so an early return has only the handle to
       release. */
    BIND(NLNewValuePublicWrapper)
    BIND(NLFreeValuePublicWrapper)
    BIND(NLSetValueToIntPublicWrapper)
    BIND(NLSetValueToFloatPublicWrapper)
    BIND(NLSetValueToStringPublicWrapper)
    BIND(NLSetValueToEmptyStructurePublicWrapper)
    BIND(NLSetValueToEmptyListPublicWrapper)
    BIND(NLAddFeatureValuePairToStructurePublicWrapper)
    BIND(NLAddItemToListPublicWrapper)
    BIND(NLGetValueAsStringPublicWrapper)
    {
      NLValue *structure = NLNewValuePublicWrapper(&status);
      NLValue *list = NLNewValuePublicWrapper(&status);
      NLValue *item = NLNewValuePublicWrapper(&status);
      failures += NLSetValueToEmptyStructurePublicWrapper(structure) != 0;
      failures += NLSetValueToIntPublicWrapper(item, 10) != 0;
      failures += NLAddFeatureValuePairToStructurePublicWrapper(structure, "hour", item) != 0;
      /* The item already stored under hour is overwritten here. The expected text still shows hour
         10, so the structure must keep its own copy. */
      failures += NLSetValueToStringPublicWrapper(item, "half past") != 0;
      failures += NLAddFeatureValuePairToStructurePublicWrapper(structure, "words", item) != 0;
      failures += NLSetValueToEmptyListPublicWrapper(list) != 0;
      failures += NLSetValueToFloatPublicWrapper(item, 0.25) != 0;
      failures += NLAddItemToListPublicWrapper(list, item) != 0;
      failures += NLAddItemToListPublicWrapper(list, structure) != 0;
      failures += NLGetValueAsStringPublicWrapper(structure, structure_text, size) != 0;
      failures += NLGetValueAsStringPublicWrapper(list, list_text, size) != 0;
      /* The values must go before dlclose, because the code that frees them lives in the library. */
      NLFreeValuePublicWrapper(item);
      NLFreeValuePublicWrapper(list);
      NLFreeValuePublicWrapper(structure);
    }
  }
  dlclose(handle);
  /* The initial -1 in status makes the run fail if no creation ever writes it. */
  return failures == 0 && status == 0 ? 0 : 1;
}
