/*
 * Gives the recognizer interface its default refusals and its adapter over the engine's RecObject.
 * A subclass that leaves out one of the optional operations inherits a body returning
 * VOXIRA_NOT_IMPLEMENTED, while the adapter overrides them all and passes arguments and status
 * through unchanged. The adapter owns its engine object from construction until Delete or its
 * destructor, whichever comes first. It takes no lock itself, so the caller must keep calls from
 * overlapping.
 */
#include "client/handle/client_recognizer.h"

#include "recognizer/object/rec_object.h"
#include "utilities/voxira_status.h"

int ClientRecognizer::SetFloatParameter(const char *, float) { return VOXIRA_NOT_IMPLEMENTED; }
int ClientRecognizer::SetStringParameter(const char *, const char *) { return VOXIRA_NOT_IMPLEMENTED; }
// The refusing getters leave the output untouched, so a caller must look at the status before
// reading the value.
int ClientRecognizer::GetIntParameter(const char *, int *) { return VOXIRA_NOT_IMPLEMENTED; }
int ClientRecognizer::GetFloatParameter(const char *, float *) { return VOXIRA_NOT_IMPLEMENTED; }
int ClientRecognizer::GetStringParameter(const char *, char *, int) { return VOXIRA_NOT_IMPLEMENTED; }
int ClientRecognizer::SetWordGrammar(WordGrammarInfoList *, const char *) { return VOXIRA_NOT_IMPLEMENTED; }
int ClientRecognizer::SetConsistencyPronsGrammar(WordGrammarInfoList *) { return VOXIRA_NOT_IMPLEMENTED; }
int ClientRecognizer::SetClashPronsGrammar(WordGrammarInfoList *) { return VOXIRA_NOT_IMPLEMENTED; }
int ClientRecognizer::Interpret(const char *, const char *, NLResult **) { return VOXIRA_NOT_IMPLEMENTED; }
int ClientRecognizer::NewAudioChannel() { return VOXIRA_NOT_IMPLEMENTED; }

namespace {

class RecObjectRecognizer final : public ClientRecognizer {
 public:
  explicit RecObjectRecognizer(RecObject *object) : object_(object) {}
  // Covers an owner that never called Delete. The engine's deletion status is lost here, so a
  // caller that wants to report it must call Delete first.
  ~RecObjectRecognizer() override { Delete(); }
  int StartUtterance(const char *grammar, int endpoint) override {
    return RecStartUtterance(object_, grammar, endpoint);
  }
  int ProcessSamples(const short *samples, int count, int sampling_rate) override {
    return RecProcessAllLinearSamples(object_, samples, count, sampling_rate);
  }
  int EndUtterance(RecResult *result) override { return RecEndUtterance(object_, result); }
  int AbortUtterance() override { return RecAbortUtterance(object_); }
  int SetIntParameter(const char *name, int value) override { return RecSetIntParameter(object_, name, value); }
  int SetFloatParameter(const char *name, float value) override { return RecSetFloatParameter(object_, name, value); }
  int SetStringParameter(const char *name, const char *value) override {
    return RecSetStringParameter(object_, name, value);
  }
  int GetIntParameter(const char *name, int *value) override { return RecGetIntParameter(object_, name, value); }
  int GetFloatParameter(const char *name, float *value) override { return RecGetFloatParameter(object_, name, value); }
  int GetStringParameter(const char *name, char *buffer, int size) override {
    return RecGetStringParameter(object_, name, buffer, size);
  }
  int SetWordGrammar(WordGrammarInfoList *list, const char *label) override {
    return RecSetWordGrammar(object_, list, label);
  }
  int SetConsistencyPronsGrammar(WordGrammarInfoList *list) override {
    return RecSetConsistencyPronsGrammar(object_, list);
  }
  int SetClashPronsGrammar(WordGrammarInfoList *list) override { return RecSetClashPronsGrammar(object_, list); }
  int Interpret(const char *sentence, const char *grammar, NLResult **result) override {
    return RecInterpret(object_, sentence, grammar, result);
  }
  int NewAudioChannel() override { return RecNewAudioChannel(object_); }
  // Clearing object_ makes a second call, including the destructor's, return VOXIRA_OK without
  // reaching the engine. The other methods don't test for null, so none of them may be called
  // after this one.
  int Delete() override {
    if (object_ == nullptr) return VOXIRA_OK;
    int status = RecDeleteObject(object_);
    object_ = nullptr;
    return status;
  }

 private:
  RecObject *object_;
};

}  // namespace

// The caller must not delete the object itself afterwards, since the returned adapter will.
std::unique_ptr<ClientRecognizer> MakeRecObjectRecognizer(RecObject *object) {
  return std::make_unique<RecObjectRecognizer>(object);
}
