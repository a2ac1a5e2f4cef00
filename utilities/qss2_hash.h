#pragma once
// QSS2_HASH ("quickhash2"): key int to two int values; chained over a fixed power-of-two bucket
// array, each chain ascending by key. There is no deletion: the table is cleared as a whole
// between uses, keeping its record blocks for the next fill.

struct LBUF;

struct QSS2_RECORD {
  int key;
  int value1;
  int value2;
  QSS2_RECORD *next;
};

struct QSS2_HASH {
  int size;  // a power of two
  QSS2_RECORD **buckets;
  LBUF *records;  // made at the first insertion
};

QSS2_HASH *make_qss2_hash(const char *account, int n);
int qss2_puthash(int key, int value1, int value2, QSS2_HASH *table);
int qss2_gethash(int key, const QSS2_HASH *table, int *value1, int *value2);
void clear_qss2_hash(QSS2_HASH *table);
void free_qss2_hash(QSS2_HASH *table);
