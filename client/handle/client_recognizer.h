#pragma once
// What a client needs of its recognizer, so that the request threads can run over the engine's
// RecObject or over a stand-in. Calls are serialised by the handle's recognizer mutex.

#include <memory>

struct NLResult;
struct RecObject;
struct RecResult;
struct WordGrammarInfoList;

class ClientRecognizer {
 public:
  virtual ~ClientRecognizer() = default;
  virtual int StartUtterance(const char *grammar, int endpoint) = 0;
  virtual int ProcessSamples(const short *samples, int count, int sampling_rate) = 0;
  virtual int EndUtterance(RecResult *result) = 0;
  virtual int AbortUtterance() = 0;
  // A "rec." setting of the recognizer.
  virtual int SetIntParameter(const char *name, int value) = 0;
  // The other "rec." settings and the run-time grammars. A recognizer that has none of them
  // refuses with the status of a missing operation.
  virtual int SetFloatParameter(const char *name, float value);
  virtual int SetStringParameter(const char *name, const char *value);
  virtual int GetIntParameter(const char *name, int *value);
  virtual int GetFloatParameter(const char *name, float *value);
  virtual int GetStringParameter(const char *name, char *buffer, int size);
  virtual int SetWordGrammar(WordGrammarInfoList *list, const char *label);
  virtual int SetConsistencyPronsGrammar(WordGrammarInfoList *list);
  virtual int SetClashPronsGrammar(WordGrammarInfoList *list);
  virtual int Interpret(const char *sentence, const char *grammar, NLResult **result);
  virtual int NewAudioChannel();
  // Deletes the engine object; the status of the deletion.
  virtual int Delete() = 0;
};

// The engine's recognizer behind the interface; takes ownership of the object.
std::unique_ptr<ClientRecognizer> MakeRecObjectRecognizer(RecObject *object);
