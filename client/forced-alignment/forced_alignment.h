#pragma once
// Forced alignment: a known sentence becomes a run-time word grammar whose items are the
// sentence's words with every pronunciation a dictionary lists for them, followed by the pause
// word "-pau-", installed at a dynamic grammar label of the recognizer. A recognition on that
// label then yields the sentence's word, phone and state segmentation.

struct Dictionary;
struct DictSpec;
struct VoxiraConfig;
class ClientRecognizer;

// Makes the dictionary's source list *sources when none is held; 1 when one is held afterwards.
int CreateForcedAlignmentDictSpecIfNecessary(DictSpec **sources);
// The dictionary built from the one file, or NULL after a message.
Dictionary *LoadForcedAlignmentDictionary(const char *path);
// "<package.Location>/dictionary", or NULL (silently when the location cannot be read).
Dictionary *LoadPackageForcedAlignmentDictionary(VoxiraConfig *config);
// Builds the sentence's word grammar from the dictionary and installs it at the label: 1, or 0
// after a message with the recognizer's grammars as they were.
int SetupForcedAlignmentForSentence(ClientRecognizer *recognizer, Dictionary *dictionary, const char *grammar_name,
                                    const char *sentence);
