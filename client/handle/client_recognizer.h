#pragma once
// What a client needs of its recognizer, so that the request threads can run over the engine's
// RecObject or over a stand-in. Calls are serialised by the handle's recognizer mutex.

#include <memory>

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
  // A run-time word grammar at a dynamic label; a recognizer without one refuses with the status
  // of a missing operation.
  virtual int SetWordGrammar(WordGrammarInfoList *list, const char *label);
  // Deletes the engine object; the status of the deletion.
  virtual int Delete() = 0;
};

// The engine's recognizer behind the interface; takes ownership of the object.
std::unique_ptr<ClientRecognizer> MakeRecObjectRecognizer(RecObject *object);
