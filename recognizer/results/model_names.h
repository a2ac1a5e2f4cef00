#pragma once
// The name a result entry is shown under: the word of a word node, the model name of a phone or
// state node. Failures are reported and give "(NULL)".

class NodeWordSource;
struct NODE;
struct RESULT_ENTRY;

const char *model_name_from_result_entry(const NodeWordSource *words, const RESULT_ENTRY *entry);
const char *model_name_from_NODE_and_type(const NodeWordSource *words, const NODE *node, int kind);
