#pragma once
// Dynamic NL entries: the words that a host gives a dynamic label at run time, each with the NL
// command string of its word grammar item, become the label's network in the interpreter, so
// that a recognised word of the list is a phrase of the label's grammar filling what its command
// says.

struct WordGrammarInfoList;
class NLStaticGrammar;
class NLInterpreter;

// Replaces the label's network with one word node per item of the list (none without a list).
// A list that carries a grammar string is taken as no list: recognition then uses the string,
// whose words carry no NL command. Statuses: 0; 1 when the compile information cannot be had;
// 33 without grammar or interpreter; 35 for a label that names no grammar; 129 for a grammar
// that is not a dynamic label (nothing changed for these three); 130 for an item whose NL command
// does not compile or leaves text over, the items before it staying in the network.
int NLSetWordGrammar(const char *label, const WordGrammarInfoList *list, const NLStaticGrammar *grammar,
                     NLInterpreter *interpreter);
