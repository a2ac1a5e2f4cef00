#pragma once
// Binding node arrays to the acoustic models before the search walks them: every model node is
// given its phonetic model and the model's topology class, null and link nodes none. A network
// the search could not walk safely is refused here: a loop of null nodes that gains probability
// (the null walk of a frame would never settle), null chains deeper than 1000, a chain of static
// links that returns to itself, and successor or link indices outside the array.

class Nodes;
class ResourcePoolClient;
struct GRAMMAR_PROCESSOR;
struct NODE_ARRAY;

// Every node array of the set (only the first when they share their records); then the set is
// marked prepared. 1/0.
int GpPrepareNodesForRecognition(ResourcePoolClient *pool, GRAMMAR_PROCESSOR *gp, Nodes *nodes);
// Array `index` of the set, with the word-boundary analysis when asked. 1/0.
int GpPrepareNodeArrayForRecognition(ResourcePoolClient *pool, GRAMMAR_PROCESSOR *gp, Nodes *nodes, int index,
                                     int analyse);
int GpSetModelInfoForNodeArray(ResourcePoolClient *pool, GRAMMAR_PROCESSOR *gp, Nodes *nodes, NODE_ARRAY *array);
// 1 when the array's successors and static links stay inside it and no chain of static links
// returns to itself.
int GpNodeArrayLinksAreSound(const NODE_ARRAY *array);
