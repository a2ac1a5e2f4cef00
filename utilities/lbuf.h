#pragma once
// Linked block buffers: a chain of large blocks used either as an arena
// (many small objects carved out and released all at once) or as a byte
// queue (append at the tail, consume from the head).
//
// Every block and the record itself are charged to the memory account named
// by the buffer's label.  An LBUF has no lock; one thread at a time.
#include <cstddef>

struct LBUF_BLOCK {
  unsigned char *data;  // data area of `size` bytes
  int size;
  int read_offset;   // bytes already consumed (queue use)
  int write_offset;  // bytes already filled or carved
  LBUF_BLOCK *next;  // next block of the list the block is in
  int holes;         // set once an alignment gap was left before a carve
};

struct LBUF {
  char *label;               // private copy; also the memory account
  LBUF_BLOCK *first_block;   // reading starts here
  LBUF_BLOCK *last_block;    // writing and carving happen here
  LBUF_BLOCK *free_list;     // emptied blocks kept for reuse (a stack)
  int block_size;            // size of blocks made from now on
};

constexpr int LBUF_DEFAULT_BLOCK_SIZE = 500000;

// Alignment of carved and appended items of `item_size` bytes: 8 when the size is a multiple of
// 8 (such records may hold pointers or doubles on 64-bit machines), else the largest power of two
// not above min(item_size, 4).
int lbuf_alignment(int item_size);

// Creation and release.
LBUF *new_lbuf(const char *label);
void set_lbuf_block_size(LBUF *lbuf, int size);
void reset_lbuf(LBUF *lbuf);
void free_lbuf(LBUF *lbuf);

// Arena operations; nothing for a missing buffer or a refused size.
void *alloc_in_lbuf_aligned(LBUF *lbuf, int count, int item_size);
void *calloc_in_lbuf_aligned(LBUF *lbuf, int count, int item_size);
void *alloc_in_lbuf(LBUF *lbuf, int n);
char *strdup_in_lbuf(LBUF *lbuf, const char *string);
void *alloc_in_lbuf_internal(LBUF *lbuf, int count, int item_size);

// Queue operations.
int add_to_lbuf(LBUF *lbuf, const void *bytes, int n);
int add_to_lbuf_aligned(LBUF *lbuf, const void *items, int count, int item_size);
int read_from_lbuf(LBUF *lbuf, void *destination, int n);
int free_from_lbuf(LBUF *lbuf, int n);
int read_from_lbuf_no_free(LBUF *lbuf, void *destination, int n);
int lbuf_has_data(LBUF *lbuf);
int lbuf_num_bytes(LBUF *lbuf);

// Block-level helpers of the operations above.
int read_from_block(LBUF_BLOCK *block, void *destination, int n);
unsigned char *get_ptr_into_block(LBUF_BLOCK *block, int *unread);
