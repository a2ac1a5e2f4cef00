/*
 * Accepts an object only if it is non-null, carries the valid marker and holds a valid recognizer,
 * tested in that order.
 */
#include "recognizer/object/rec_object_check.h"

#include "recognizer/core/recognizer.h"
#include "recognizer/object/rec_object.h"
#include "utilities/messages.h"
#include "utilities/voxira_status.h"

int RecObjectCheck(const RecObject *object, const char *function, const char *message) {
  if (object == nullptr || object->valid != kRecObjectValid) {
    report_warning(function, "%s", message);
    return VOXIRA_RECOBJECT_INVALID;
  }
  // Fails without a warning, unlike the test above.
  if (!RecognizerIsValid(object->recognizer)) return VOXIRA_RECOBJECT_INVALID;
  return VOXIRA_OK;
}
