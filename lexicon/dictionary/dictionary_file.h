#pragma once
// Opening a dictionary file and reading it line by line in text form, whether it is a text
// dictionary or a binary one (plain or enciphered, read through CFile). A binary entry is handed
// out as the text line it stands for.

struct CFile;

// The phone table of an open binary dictionary: phones 1 .. NumPhones.
struct BinaryDictInfo {
  int NumPhones;
  int version;
  char **phones;  // indexed 1 .. NumPhones
};

void BinaryDictInfoFree(BinaryDictInfo *info);

// The file positioned at its first text line, or at the first entry of a binary file (whose
// phone table goes to *info, to be freed by the caller). Nothing when the file cannot be opened,
// is an enciphered text file, or is a binary file of a refused version or a damaged phone table.
CFile *OpenDictionaryFile(const char *path, BinaryDictInfo **info, int *is_binary);

// The next line in text form, ended by a line feed, or nothing at the end of the file. A
// damaged binary entry (a phone outside the table, a truncated entry, an entry too long for a
// line) also gives nothing, with *error set to 1 after a message.
char *ReadDictionaryLine(char *buffer, int size, CFile *file, BinaryDictInfo *info, int is_binary, int *error);
