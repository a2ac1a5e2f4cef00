#include "client/handle/client_recognizer.h"

#include "recognizer/object/rec_object.h"
#include "utilities/voxira_status.h"

int ClientRecognizer::SetWordGrammar(WordGrammarInfoList *, const char *) { return VOXIRA_NOT_IMPLEMENTED; }

namespace {

class RecObjectRecognizer final : public ClientRecognizer {
 public:
  explicit RecObjectRecognizer(RecObject *object) : object_(object) {}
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
  int SetWordGrammar(WordGrammarInfoList *list, const char *label) override {
    return RecSetWordGrammar(object_, list, label);
  }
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

std::unique_ptr<ClientRecognizer> MakeRecObjectRecognizer(RecObject *object) {
  return std::make_unique<RecObjectRecognizer>(object);
}
