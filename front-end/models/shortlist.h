#pragma once
// Gaussian shortlists: for each region of feature space (a leaf of a quantisation tree, a codeword
// of a flat codebook, or a leaf of a per-mixture decision tree over the feature vector) and each
// mixture ("codebook"), the Gaussians worth evaluating. Files of versions 1.1 to 3 carry a text
// header and one raw bit list per leaf and codebook; version 4 carries a text header and one
// big-endian decision tree per codebook.
//
// The files are outside input: counts are checked against the data before allocation, and a
// version-4 tree is checked on load (node indices, cycles, leaf rows inside the table) so that
// walking it can neither loop nor read outside what was read.

#include <cstdint>
#include <cstdio>

inline constexpr const char *SHORTLIST_ACCOUNT = "Building shortlists";

enum : int {
  SHORTLIST_BINARY_TREE = 0,
  SHORTLIST_FLAT_VQ = 1,
  SHORTLIST_DECISION_TREES = 2,
};

inline constexpr int kDefaultGaussiansPerCodebook = 48;
// Candidates are handed out as bytes.
inline constexpr int kMaxGaussiansPerCodebook = 256;
// An index at or above this is a leaf, number index - kShortlistLeafBase.
inline constexpr unsigned kShortlistLeafBase = 32768;

struct ShortlistTreeNode {
  float threshold;
  std::uint16_t feature;
  std::uint16_t greater;      // index when x[feature] > threshold
  std::uint16_t not_greater;  // index otherwise
};

struct ShortlistTree {
  ShortlistTreeNode *nodes;
  std::uint32_t *active;  // table_size words: words_per_row per leaf
  std::uint16_t num_nodes;
  std::uint16_t table_size;
};

struct SHORTLIST {
  char *feature_name;  // "unknown" in versions 1.1 and 2
  int method;
  char *compute_structure_name;  // these three are "unknown" when the file does not give them,
  char *attribute_name;          // and null in version 4
  char *partitioning_file;
  int partitioning_file_hash;  // 0 unless version 3 gives it
  int num_partitions;          // P: leaves or codewords; 0 for decision trees
  int num_codebooks;           // K
  int gaussians_per_codebook;  // G
  unsigned char **bitlists;    // K blocks of P bit lists (null block: codebook not needed); null for trees
  int bytes_per_list;          // ceil(G / 8)
  ShortlistTree *trees;        // K trees in version 4, else null
  int words_per_row;           // ceil(G / 32)
  int max_feature_index;       // the largest feature index that a tree tests, -1 without trees
};

// Reads a whole shortlist file. With an existing shortlist (of the same shape) only its missing
// blocks are filled; a mixture list of num_mixtures entries names the codebooks needed (-1 for one
// that is not), and its length must equal the file's codebook count. Null on any error.
SHORTLIST *read_shortlistfile_into_bitlists(SHORTLIST *existing, const char *file, const int *mixture_list,
                                            int num_mixtures);
SHORTLIST *read_shortlist_header(std::FILE *stream);
// Reads the K decision trees of a version-4 body; 1, or 0 after freeing every tree.
int ShortlistReadInitVersion4(SHORTLIST *shortlist, std::FILE *stream);
void free_shortlist(SHORTLIST *shortlist);

// The candidates of a leaf for a codebook, ascending, as bytes into components (room for G).
void shortlist_get_charlist(const SHORTLIST *shortlist, int leaf, int codebook, unsigned char *components,
                            int *count);
// The candidates of the leaf that the codebook's tree reaches for x (of x_length values), ascending.
// 1; 0 with no candidates when the tree tests a feature beyond x_length.
int ShortlistApplyVersion4(const SHORTLIST *shortlist, const float *x, int x_length, int codebook,
                           unsigned char *components, int *count);

class FrontEnd;
// 1 when the shortlist was built for the front end's feature at the index: same feature name
// (unless "unknown"), and for a named partitioning file the same file checksum and leaf count;
// old formats cannot be checked (a WARNING, 1). 0 after a NON-FATAL error otherwise.
int shortlist_is_consistent_with_front_end(const SHORTLIST *shortlist, FrontEnd *front_end, int index,
                                           const char *name);
