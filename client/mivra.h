/* The public interface of libmivra.so for hosts. Compiles as C11 and as C++. Every function here
   is exported under exactly this name (client/exports.list); status codes and event ids are in
   voxira_status.h, audio formats in audio_format_types.h, both installed beside this header.

   Ownership, in short:
   - Handles (VoxiraConfig, TokenStream, WordGrammarInfo, WordGrammarInfoList, RecResult,
     SegmentInfo, NLResult, NLValue, RecClient) that a New, Build, Copy, Clone or Initialize call
     returns belong to the caller, who gives each back to its own Free, Delete or Terminate call.
   - RCGetRecResultPublicWrapper returns the client's own RecResult: it belongs to the client, is
     refilled by each recognition and dies with RCTerminatePublicWrapper. Never delete it.
   - Segments and items that a getter returns belong to their segmentation or list.
   - Constant strings (status, event and encoding names, versions) are the library's; texts that a
     getter returns as const char * belong to the object they were read from and live as long as
     it does unchanged. Everything else is copied into the caller's buffer, bounded by its size.
   Handle sizes are this build's own: RecResultSizePublicWrapper returns the original interface's
   32, not sizeof anything. No function lets a C++ exception escape (MIVRA_NOEXCEPT). */
#ifndef MIVRA_PUBLIC_H
#define MIVRA_PUBLIC_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "audio_format_types.h"
#include "voxira_status.h"

#if defined(MIVRA_BUILDING_LIBRARY)
#define MIVRA_EXPORT __attribute__((visibility("default")))
#else
#define MIVRA_EXPORT
#endif

/* The exported functions throw nothing. */
#ifndef MIVRA_NOEXCEPT
#ifdef __cplusplus
#define MIVRA_NOEXCEPT noexcept
#else
#define MIVRA_NOEXCEPT
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif


/* Statuses and events. Returned names are constant strings that the caller must not free. */
MIVRA_EXPORT const char *VoxiraStatusMessagePublicWrapper(VoxiraStatus status) MIVRA_NOEXCEPT;
MIVRA_EXPORT const char *VoxiraStatusToStringPublicWrapper(VoxiraStatus status) MIVRA_NOEXCEPT;
MIVRA_EXPORT VoxiraStatus VoxiraStatusFromStringPublicWrapper(const char *short_name) MIVRA_NOEXCEPT;
MIVRA_EXPORT int VoxiraStatusIsValidPublicWrapper(VoxiraStatus status) MIVRA_NOEXCEPT;
MIVRA_EXPORT const char *VoxiraEventNamePublicWrapper(VoxiraEvent event) MIVRA_NOEXCEPT;

/* String copy and version constants. StringNCopyPublicWrapper copies at most size - 1 characters
   and a terminator and returns the number copied; a size of 0 or less writes nothing. */
MIVRA_EXPORT int StringNCopyPublicWrapper(char *destination, const char *source, int size) MIVRA_NOEXCEPT;
MIVRA_EXPORT const char *VoxiraVersionNamePublicWrapper(void) MIVRA_NOEXCEPT;
MIVRA_EXPORT int VoxiraVersionNumberPublicWrapper(void) MIVRA_NOEXCEPT;
MIVRA_EXPORT const char *VoxiraVersionDatePublicWrapper(void) MIVRA_NOEXCEPT;
/* The version of this interface. */
MIVRA_EXPORT int MIVRAVersionNumberPublicWrapper(void) MIVRA_NOEXCEPT;

/* Configurations. A VoxiraConfig is one package's configuration or a chain of them; it is made by
   the build functions and freed with VoxiraConfigFreePublicWrapper, which frees the whole chain.
   Out statuses receive 0 on success. Buffers are filled as bounded copies of at most size bytes. */
typedef struct VoxiraConfig VoxiraConfig;

MIVRA_EXPORT VoxiraConfig *VoxiraConfigBuildPublicWrapper(const char *package_dir, int *status) MIVRA_NOEXCEPT;
/* Removes the arguments it recognised from argv (keeping argv[0]) and lowers *argc. */
MIVRA_EXPORT VoxiraConfig *VoxiraConfigBuildFromCommandLinePublicWrapper(int *argc, char **argv,
                                                                          int package_required, int *status) MIVRA_NOEXCEPT;
MIVRA_EXPORT VoxiraConfig *VoxiraConfigBuildSetDebugLevelPublicWrapper(int *argc, char **argv) MIVRA_NOEXCEPT;
MIVRA_EXPORT VoxiraConfig *VoxiraConfigBuildSimplePublicWrapper(int *argc, char **argv) MIVRA_NOEXCEPT;
/* On failure these free the configuration passed in only where stated: FromFilename never does,
   FromStringArray always does (with its whole chain). */
MIVRA_EXPORT VoxiraConfig *VoxiraConfigFromFilenamePublicWrapper(VoxiraConfig *config, const char *path,
                                                                  const char *source, int check_settable,
                                                                  int validate, int *status) MIVRA_NOEXCEPT;
MIVRA_EXPORT VoxiraConfig *VoxiraConfigFromStringArrayPublicWrapper(VoxiraConfig *config, int *count, char **args,
                                                                     const char *source, int check_settable,
                                                                     int validate, int remove_args, int *status) MIVRA_NOEXCEPT;
MIVRA_EXPORT VoxiraConfig *VoxiraConfigCopyPublicWrapper(VoxiraConfig *config, int *status) MIVRA_NOEXCEPT;
MIVRA_EXPORT int VoxiraConfigFreePublicWrapper(VoxiraConfig *config) MIVRA_NOEXCEPT;
MIVRA_EXPORT int VoxiraConfigGetNumPackagesPublicWrapper(VoxiraConfig *config, int *status) MIVRA_NOEXCEPT;
MIVRA_EXPORT VoxiraConfig *VoxiraConfigGetConfigForIthPackagePublicWrapper(VoxiraConfig *config, int i, int *status) MIVRA_NOEXCEPT;
MIVRA_EXPORT int VoxiraConfigGetIntParameterPublicWrapper(VoxiraConfig *config, const char *name, int *value) MIVRA_NOEXCEPT;
MIVRA_EXPORT int VoxiraConfigGetFloatParameterPublicWrapper(VoxiraConfig *config, const char *name, float *value) MIVRA_NOEXCEPT;
MIVRA_EXPORT int VoxiraConfigGetStringParameterPublicWrapper(VoxiraConfig *config, const char *name, char *buffer,
                                                             int size) MIVRA_NOEXCEPT;
MIVRA_EXPORT int VoxiraConfigGetParameterAsStringPublicWrapper(VoxiraConfig *config, const char *name, char *buffer,
                                                               int size) MIVRA_NOEXCEPT;
MIVRA_EXPORT int VoxiraConfigGetParameterSourcePublicWrapper(VoxiraConfig *config, const char *name, char *buffer,
                                                             int size, int *user_set) MIVRA_NOEXCEPT;
MIVRA_EXPORT int VoxiraConfigParameterExistsPublicWrapper(VoxiraConfig *config, const char *name) MIVRA_NOEXCEPT;
MIVRA_EXPORT int VoxiraConfigParameterIsFromSourcePublicWrapper(VoxiraConfig *config, const char *name,
                                                                const char *source) MIVRA_NOEXCEPT;
/* Iterators: *index starts at 0 and is left past the name returned; 54 at the end. */
MIVRA_EXPORT int VoxiraConfigGetParameterListPublicWrapper(VoxiraConfig *config, const char *pattern,
                                                           int user_set_only, int *index, char *buffer, int size) MIVRA_NOEXCEPT;
MIVRA_EXPORT int VoxiraConfigGetParameterListForOwnerPublicWrapper(VoxiraConfig *config, const char *owner,
                                                                   int user_set_only, int *index, char *buffer,
                                                                   int size) MIVRA_NOEXCEPT;
MIVRA_EXPORT void VoxiraConfigPrintPublicWrapper(VoxiraConfig *config) MIVRA_NOEXCEPT;
MIVRA_EXPORT int VoxiraConfigSetIntParameterPublicWrapper(VoxiraConfig *config, const char *name, int value) MIVRA_NOEXCEPT;
MIVRA_EXPORT int VoxiraConfigSetFloatParameterPublicWrapper(VoxiraConfig *config, const char *name, float value) MIVRA_NOEXCEPT;
MIVRA_EXPORT int VoxiraConfigSetStringParameterPublicWrapper(VoxiraConfig *config, const char *name,
                                                             const char *value) MIVRA_NOEXCEPT;
/* Token streams: typed text of ints, doubles, strings and status codes, with the characters a
   channel must not carry escaped. Streams parsed from text or files are validated (NULL when the
   header is bad); a read at the end or of the wrong type is reported and fails with 0, -2 or 152.
   The text of TokenStreamGetStringPublicWrapper belongs to the stream. */
typedef struct TokenStream TokenStream;
MIVRA_EXPORT TokenStream *TokenStreamNewPublicWrapper(const char *illegal_chars, char escape_char) MIVRA_NOEXCEPT;
MIVRA_EXPORT TokenStream *TokenStreamNewFromStringPublicWrapper(const char *text) MIVRA_NOEXCEPT;
MIVRA_EXPORT TokenStream *TokenStreamNewFromFilePublicWrapper(const char *path) MIVRA_NOEXCEPT;
MIVRA_EXPORT void TokenStreamDeletePublicWrapper(TokenStream *stream) MIVRA_NOEXCEPT;
MIVRA_EXPORT int TokenStreamSaveToFilePublicWrapper(TokenStream *stream, const char *path) MIVRA_NOEXCEPT;
MIVRA_EXPORT const char *TokenStreamGetStringPublicWrapper(TokenStream *stream) MIVRA_NOEXCEPT;
MIVRA_EXPORT const char *TokenStreamGetIllegalCharsPublicWrapper(TokenStream *stream) MIVRA_NOEXCEPT;
MIVRA_EXPORT char TokenStreamGetEscapeCharPublicWrapper(TokenStream *stream) MIVRA_NOEXCEPT;
MIVRA_EXPORT int TokenStreamIsAtEOFPublicWrapper(TokenStream *stream) MIVRA_NOEXCEPT;
MIVRA_EXPORT void TokenStreamRewindPublicWrapper(TokenStream *stream) MIVRA_NOEXCEPT;
MIVRA_EXPORT int TokenStreamAppendIntPublicWrapper(TokenStream *stream, int value) MIVRA_NOEXCEPT;
MIVRA_EXPORT int TokenStreamAppendDoublePublicWrapper(TokenStream *stream, double value) MIVRA_NOEXCEPT;
MIVRA_EXPORT int TokenStreamAppendStringPublicWrapper(TokenStream *stream, const char *string) MIVRA_NOEXCEPT;
MIVRA_EXPORT int TokenStreamNextTokenIsIntPublicWrapper(TokenStream *stream) MIVRA_NOEXCEPT;
MIVRA_EXPORT int TokenStreamNextTokenIsDoublePublicWrapper(TokenStream *stream) MIVRA_NOEXCEPT;
MIVRA_EXPORT int TokenStreamNextTokenIsStringPublicWrapper(TokenStream *stream) MIVRA_NOEXCEPT;
MIVRA_EXPORT int TokenStreamGetNextStringLengthPublicWrapper(TokenStream *stream) MIVRA_NOEXCEPT;
MIVRA_EXPORT int TokenStreamGrabIntPublicWrapper(TokenStream *stream) MIVRA_NOEXCEPT;
MIVRA_EXPORT double TokenStreamGrabDoublePublicWrapper(TokenStream *stream) MIVRA_NOEXCEPT;
MIVRA_EXPORT int TokenStreamGrabStringPublicWrapper(TokenStream *stream, char *buffer, int buffer_size) MIVRA_NOEXCEPT;
MIVRA_EXPORT int TokenStreamAppendVoxiraStatusPublicWrapper(TokenStream *stream, VoxiraStatus status) MIVRA_NOEXCEPT;
MIVRA_EXPORT VoxiraStatus TokenStreamGrabVoxiraStatusPublicWrapper(TokenStream *stream) MIVRA_NOEXCEPT;


/* Audio encodings and formats. An AudioFormat's fields are 0 where unspecified; encodings are
   0 unknown, 1 mu-law, 2 a-law, 3 linear. */
MIVRA_EXPORT AudioEncoding AudioEncodingFromStringPublicWrapper(const char *text) MIVRA_NOEXCEPT;
MIVRA_EXPORT const char *AudioEncodingToStringPublicWrapper(AudioEncoding encoding) MIVRA_NOEXCEPT;
MIVRA_EXPORT char *AudioFormatConvertToStringPublicWrapper(const AudioFormat *format, char *buffer, int size) MIVRA_NOEXCEPT;
MIVRA_EXPORT int AudioFormatSetFromStringPublicWrapper(AudioFormat *format, const char *text) MIVRA_NOEXCEPT;
MIVRA_EXPORT int AudioFormatsAreIdenticalPublicWrapper(const AudioFormat *a, const AudioFormat *b) MIVRA_NOEXCEPT;
MIVRA_EXPORT int AudioFormatsAreSimilarPublicWrapper(const AudioFormat *a, const AudioFormat *b) MIVRA_NOEXCEPT;
MIVRA_EXPORT int AudioFormatsIntersectionPublicWrapper(const AudioFormat *list_a, int count_a,
                                                       const AudioFormat *list_b, int count_b,
                                                       AudioFormat *out, int capacity) MIVRA_NOEXCEPT;
MIVRA_EXPORT int AudioFormatsUnionPublicWrapper(const AudioFormat *list_a, int count_a, const AudioFormat *list_b,
                                                int count_b, AudioFormat *out, int capacity) MIVRA_NOEXCEPT;

/* Signal-quality analysis. AudioCheckComputeRMSPublicWrapper gives the RMS of the samples about
   their mean (truncated to an integer), or -1.0 for no samples or a count below 1; the samples
   are not changed. */
MIVRA_EXPORT double AudioCheckComputeRMSPublicWrapper(const short *samples, int count) MIVRA_NOEXCEPT;

/* Word grammars. A WordGrammarInfo item is a word with its pronunciation text, probability (1.0
   when made) and NL command; a WordGrammarInfoList keeps clones of the items given to it, sorted
   by name, with a grammar string. Texts and items that the getters return belong to the item or
   list. An item's text form is: name, pronunciation, the probability with six decimals, NL
   command; a missing text is <NULL>, an empty one or one holding white space is double-quoted, and a
   double quote or backslash inside is preceded by a backslash. */
typedef struct WordGrammarInfo WordGrammarInfo;
typedef struct WordGrammarInfoList WordGrammarInfoList;
/* NULL for a name holding a blank. */
MIVRA_EXPORT WordGrammarInfo *WGINewPublicWrapper(const char *name) MIVRA_NOEXCEPT;
MIVRA_EXPORT void WGIDeletePublicWrapper(WordGrammarInfo *item) MIVRA_NOEXCEPT;
MIVRA_EXPORT WordGrammarInfo *WGIClonePublicWrapper(const WordGrammarInfo *item) MIVRA_NOEXCEPT;
MIVRA_EXPORT void WGICopyPublicWrapper(WordGrammarInfo *destination, const WordGrammarInfo *source) MIVRA_NOEXCEPT;
MIVRA_EXPORT const char *WGIGetNamePublicWrapper(const WordGrammarInfo *item) MIVRA_NOEXCEPT;
MIVRA_EXPORT const char *WGIGetPronunciationPublicWrapper(const WordGrammarInfo *item) MIVRA_NOEXCEPT;
MIVRA_EXPORT const char *WGIGetNLCommandPublicWrapper(const WordGrammarInfo *item) MIVRA_NOEXCEPT;
MIVRA_EXPORT double WGIGetProbabilityPublicWrapper(const WordGrammarInfo *item) MIVRA_NOEXCEPT;
MIVRA_EXPORT void WGISetPronunciationPublicWrapper(WordGrammarInfo *item, const char *text) MIVRA_NOEXCEPT;
MIVRA_EXPORT void WGISetNLCommandPublicWrapper(WordGrammarInfo *item, const char *text) MIVRA_NOEXCEPT;
MIVRA_EXPORT void WGISetProbabilityPublicWrapper(WordGrammarInfo *item, double probability) MIVRA_NOEXCEPT;
/* A qsort comparator: its arguments point at item pointers. */
MIVRA_EXPORT int WGIComparePublicWrapper(const void *item1, const void *item2) MIVRA_NOEXCEPT;
MIVRA_EXPORT int WGIIsEqualToPublicWrapper(const WordGrammarInfo *item1, const WordGrammarInfo *item2) MIVRA_NOEXCEPT;
/* 1 with the text form in the buffer, 0 when it does not fit in size characters. */
MIVRA_EXPORT int WGIConvertToStringPublicWrapper(const WordGrammarInfo *item, char *buffer, int size) MIVRA_NOEXCEPT;
MIVRA_EXPORT int WGISetFromStringPublicWrapper(WordGrammarInfo *item, const char *text) MIVRA_NOEXCEPT;

MIVRA_EXPORT WordGrammarInfoList *WGILNewPublicWrapper(void) MIVRA_NOEXCEPT;
MIVRA_EXPORT void WGILDeletePublicWrapper(WordGrammarInfoList *list) MIVRA_NOEXCEPT;
MIVRA_EXPORT WordGrammarInfoList *WGILClonePublicWrapper(const WordGrammarInfoList *list) MIVRA_NOEXCEPT;
MIVRA_EXPORT void WGILFlushPublicWrapper(WordGrammarInfoList *list) MIVRA_NOEXCEPT;
/* Equal names keep the order in which they were added. */
MIVRA_EXPORT int WGILAddItemPublicWrapper(WordGrammarInfoList *list, const WordGrammarInfo *item) MIVRA_NOEXCEPT;
MIVRA_EXPORT int WGILGetNumItemsPublicWrapper(const WordGrammarInfoList *list) MIVRA_NOEXCEPT;
/* An index outside 0 .. count - 1 is refused: NULL, or nothing deleted. */
MIVRA_EXPORT WordGrammarInfo *WGILGetItemPublicWrapper(const WordGrammarInfoList *list, int index) MIVRA_NOEXCEPT;
MIVRA_EXPORT void WGILDeleteItemPublicWrapper(WordGrammarInfoList *list, int index) MIVRA_NOEXCEPT;
/* By name: the first index of that name or -1; the number of items of that name deleted. */
MIVRA_EXPORT int WGILFindItemPublicWrapper(const WordGrammarInfoList *list, const WordGrammarInfo *item) MIVRA_NOEXCEPT;
MIVRA_EXPORT int WGILDeleteAllMatchingItemsPublicWrapper(WordGrammarInfoList *list, const WordGrammarInfo *item) MIVRA_NOEXCEPT;
MIVRA_EXPORT int WGILSetGrammarStringPublicWrapper(WordGrammarInfoList *list, const char *text) MIVRA_NOEXCEPT;
MIVRA_EXPORT const char *WGILGetGrammarStringPublicWrapper(const WordGrammarInfoList *list) MIVRA_NOEXCEPT;
/* Whether every item has the first item's probability, and that probability (-1.0 when empty). */
MIVRA_EXPORT void WGILUpdateProbabilitiesInfoPublicWrapper(WordGrammarInfoList *list) MIVRA_NOEXCEPT;
MIVRA_EXPORT int WGILAllProbabilitiesAreEqualPublicWrapper(const WordGrammarInfoList *list) MIVRA_NOEXCEPT;
MIVRA_EXPORT double WGILGetProbabilityPublicWrapper(const WordGrammarInfoList *list) MIVRA_NOEXCEPT;
/* One item text line per item, then the grammar string between the lines
   "@GRAMMAR-STRING:START@" and "@GRAMMAR-STRING:END@"; read lines are stripped and the lines
   of the grammar string joined. */
MIVRA_EXPORT int WGILLoadFromFilePublicWrapper(WordGrammarInfoList *list, const char *path) MIVRA_NOEXCEPT;
MIVRA_EXPORT WordGrammarInfoList *WGILNewFromFilePublicWrapper(const char *path) MIVRA_NOEXCEPT;
MIVRA_EXPORT int WGILSaveToFilePublicWrapper(const WordGrammarInfoList *list, const char *path) MIVRA_NOEXCEPT;
MIVRA_EXPORT void WGILPrintPublicWrapper(const WordGrammarInfoList *list, const char *label) MIVRA_NOEXCEPT;

/* Recognition results and segmentations. A RecResult holds the answers of one recognition; a
   SegmentInfo tells where each word, phone (kind 2) and HMM state (kind 3) of an answer lies, in
   10 ms frames with the end frame included, and a Segment is one word (kind 1), phone or state.
   Calls return 0 on success. RecResult calls refuse a NULL or deleted handle with 31, an empty
   result with 32 and an answer or word index out of range with 36; segmentation calls return 1
   for every failure. A segmentation is read only once SegmentInfoSetCompletePublicWrapper has
   built its tree; every addition undoes that. SegmentInfoIsValidPublicWrapper returns 0 for a
   valid segmentation.
   A Segment that a getter hands out belongs to its segmentation and stays valid only until that
   segmentation is cleared, copied over or deleted. The client's own RecResult is refilled by each
   recognition and must not be read while its next recognition runs: copy it with
   RecResultCopyPublicWrapper into a result of your own to keep it. */
typedef struct RecResult RecResult;
typedef struct SegmentInfo SegmentInfo;
typedef struct Segment Segment;
MIVRA_EXPORT RecResult *RecResultNewPublicWrapper(void) MIVRA_NOEXCEPT;
MIVRA_EXPORT int RecResultDeletePublicWrapper(RecResult *result) MIVRA_NOEXCEPT;
/* Replaces the destination's answers by copies of the source's; the copy outlives the source. */
MIVRA_EXPORT int RecResultCopyPublicWrapper(const RecResult *source, RecResult *destination) MIVRA_NOEXCEPT;
/* 32, the handle size of the original 32-bit interface; it is not the size of this build's handle. */
MIVRA_EXPORT int RecResultSizePublicWrapper(void) MIVRA_NOEXCEPT;
MIVRA_EXPORT int RecResultNumAnswersPublicWrapper(const RecResult *result, int *count) MIVRA_NOEXCEPT;
MIVRA_EXPORT int RecResultNumFramesPublicWrapper(const RecResult *result, int *frames) MIVRA_NOEXCEPT;
/* 21 when the buffer is NULL, its size below 1 or the text does not fit with its terminator. */
MIVRA_EXPORT int RecResultStringPublicWrapper(const RecResult *result, int answer, char *buffer, int size) MIVRA_NOEXCEPT;
MIVRA_EXPORT int RecResultTotalProbabilityPublicWrapper(const RecResult *result, int answer, int *value) MIVRA_NOEXCEPT;
MIVRA_EXPORT int RecResultOverallConfidencePublicWrapper(const RecResult *result, int answer, int *value) MIVRA_NOEXCEPT;
MIVRA_EXPORT int RecResultNumWordsPublicWrapper(const RecResult *result, int answer, int *count) MIVRA_NOEXCEPT;
MIVRA_EXPORT int RecResultWordConfidencePublicWrapper(const RecResult *result, int answer, int word, int *value) MIVRA_NOEXCEPT;
MIVRA_EXPORT int RecResultConsistencyStatusPublicWrapper(const RecResult *result, int *value) MIVRA_NOEXCEPT;
MIVRA_EXPORT int RecResultClashStatusPublicWrapper(const RecResult *result, int *value) MIVRA_NOEXCEPT;
/* Clears the destination, then copies the answer's segmentation into it (32 when there is none). */
MIVRA_EXPORT int RecResultSegmentInfoPublicWrapper(const RecResult *result, int answer, SegmentInfo *destination) MIVRA_NOEXCEPT;
MIVRA_EXPORT int RecResultPrintSegmentInfoPublicWrapper(const RecResult *result, int answer, FILE *stream) MIVRA_NOEXCEPT;
MIVRA_EXPORT int RecResultPrintSegmentInfoToStdoutPublicWrapper(const RecResult *result, int answer) MIVRA_NOEXCEPT;
MIVRA_EXPORT int RecResultPrintSegmentInfoToStderrPublicWrapper(const RecResult *result, int answer) MIVRA_NOEXCEPT;
MIVRA_EXPORT void RecResultPrintToStdoutPublicWrapper(const RecResult *result) MIVRA_NOEXCEPT;
MIVRA_EXPORT void RecResultPrintToStderrPublicWrapper(const RecResult *result) MIVRA_NOEXCEPT;

/* SegmentInfoNewPublicWrapper takes the initial capacity of its segment list. */
MIVRA_EXPORT SegmentInfo *SegmentInfoNewPublicWrapper(int initial_capacity) MIVRA_NOEXCEPT;
MIVRA_EXPORT SegmentInfo *SegmentInfoNewCopyPublicWrapper(const SegmentInfo *source) MIVRA_NOEXCEPT;
MIVRA_EXPORT int SegmentInfoDeletePublicWrapper(SegmentInfo *info) MIVRA_NOEXCEPT;
MIVRA_EXPORT int SegmentInfoIsValidPublicWrapper(const SegmentInfo *info) MIVRA_NOEXCEPT;
MIVRA_EXPORT int SegmentInfoClearPublicWrapper(SegmentInfo *info) MIVRA_NOEXCEPT;
MIVRA_EXPORT int SegmentInfoCopyPublicWrapper(SegmentInfo *destination, const SegmentInfo *source) MIVRA_NOEXCEPT;
MIVRA_EXPORT int SegmentInfoAddSegmentPublicWrapper(SegmentInfo *info, const char *name, int model, int type, int start,
                                                    int end, int probability, int grammar_probability, int confidence,
                                                    int posterior) MIVRA_NOEXCEPT;
MIVRA_EXPORT int SegmentInfoAddSegmentSegmentPublicWrapper(SegmentInfo *info, const Segment *segment) MIVRA_NOEXCEPT;
MIVRA_EXPORT int SegmentInfoSetCompletePublicWrapper(SegmentInfo *info) MIVRA_NOEXCEPT;
MIVRA_EXPORT int SegmentInfoNumSegmentsPublicWrapper(const SegmentInfo *info, int *count) MIVRA_NOEXCEPT;
MIVRA_EXPORT int SegmentInfoGetSegmentPublicWrapper(const SegmentInfo *info, int index, Segment **segment) MIVRA_NOEXCEPT;
MIVRA_EXPORT int SegmentInfoGetStartFramePublicWrapper(const SegmentInfo *info, int *value) MIVRA_NOEXCEPT;
MIVRA_EXPORT int SegmentInfoGetEndFramePublicWrapper(const SegmentInfo *info, int *value) MIVRA_NOEXCEPT;
MIVRA_EXPORT int SegmentInfoGetDurationPublicWrapper(const SegmentInfo *info, int *value) MIVRA_NOEXCEPT;
MIVRA_EXPORT int SegmentInfoGetProbabilityPublicWrapper(const SegmentInfo *info, int *value) MIVRA_NOEXCEPT;
MIVRA_EXPORT int SegmentInfoGetGrammarProbabilityPublicWrapper(const SegmentInfo *info, int *value) MIVRA_NOEXCEPT;
MIVRA_EXPORT int SegmentInfoGetConfidencePublicWrapper(const SegmentInfo *info, int *value) MIVRA_NOEXCEPT;
MIVRA_EXPORT int SegmentInfoGetPosteriorPublicWrapper(const SegmentInfo *info, int *value) MIVRA_NOEXCEPT;
MIVRA_EXPORT int SegmentInfoSetConfidencePublicWrapper(SegmentInfo *info, int value) MIVRA_NOEXCEPT;
MIVRA_EXPORT int SegmentInfoSetPosteriorPublicWrapper(SegmentInfo *info, int value) MIVRA_NOEXCEPT;
MIVRA_EXPORT int SegmentInfoGetConfidenceNumWordsPublicWrapper(const SegmentInfo *info, int *count) MIVRA_NOEXCEPT;
MIVRA_EXPORT int SegmentInfoSetConfidenceNumWordsPublicWrapper(SegmentInfo *info, int count) MIVRA_NOEXCEPT;
MIVRA_EXPORT int SegmentInfoGetWordConfidencePublicWrapper(const SegmentInfo *info, int word, int *value) MIVRA_NOEXCEPT;
MIVRA_EXPORT int SegmentInfoSetWordConfidencePublicWrapper(SegmentInfo *info, int word, int value) MIVRA_NOEXCEPT;
MIVRA_EXPORT int SegmentInfoHasWordsPublicWrapper(const SegmentInfo *info, int *flag) MIVRA_NOEXCEPT;
MIVRA_EXPORT int SegmentInfoHasPhonesPublicWrapper(const SegmentInfo *info, int *flag) MIVRA_NOEXCEPT;
MIVRA_EXPORT int SegmentInfoHasStatesPublicWrapper(const SegmentInfo *info, int *flag) MIVRA_NOEXCEPT;
MIVRA_EXPORT int SegmentInfoGetNumWordsPublicWrapper(const SegmentInfo *info, int *count) MIVRA_NOEXCEPT;
MIVRA_EXPORT int SegmentInfoGetNumPhonesPublicWrapper(const SegmentInfo *info, int *count) MIVRA_NOEXCEPT;
MIVRA_EXPORT int SegmentInfoGetNumStatesPublicWrapper(const SegmentInfo *info, int *count) MIVRA_NOEXCEPT;
MIVRA_EXPORT int SegmentInfoGetWordSegmentPublicWrapper(const SegmentInfo *info, int word, Segment **segment) MIVRA_NOEXCEPT;
MIVRA_EXPORT int SegmentInfoGetNumPhonesInWordPublicWrapper(const SegmentInfo *info, int word, int *count) MIVRA_NOEXCEPT;
MIVRA_EXPORT int SegmentInfoGetPhoneSegmentInWordPublicWrapper(const SegmentInfo *info, int word, int phone,
                                                               Segment **segment) MIVRA_NOEXCEPT;
MIVRA_EXPORT int SegmentInfoGetNumStatesInPhonePublicWrapper(const SegmentInfo *info, int word, int phone, int *count) MIVRA_NOEXCEPT;
MIVRA_EXPORT int SegmentInfoGetStateSegmentInPhonePublicWrapper(const SegmentInfo *info, int word, int phone, int state,
                                                                Segment **segment) MIVRA_NOEXCEPT;
MIVRA_EXPORT int SegmentInfoPrintPublicWrapper(const SegmentInfo *info, FILE *stream) MIVRA_NOEXCEPT;
MIVRA_EXPORT int SegmentInfoPrintOldStylePublicWrapper(const SegmentInfo *info, FILE *stream) MIVRA_NOEXCEPT;
MIVRA_EXPORT int SegmentGetModelPublicWrapper(const Segment *segment, int *value) MIVRA_NOEXCEPT;
MIVRA_EXPORT int SegmentGetTypePublicWrapper(const Segment *segment, int *value) MIVRA_NOEXCEPT;
MIVRA_EXPORT int SegmentGetStartPublicWrapper(const Segment *segment, int *value) MIVRA_NOEXCEPT;
MIVRA_EXPORT int SegmentGetEndPublicWrapper(const Segment *segment, int *value) MIVRA_NOEXCEPT;
MIVRA_EXPORT int SegmentGetDurationPublicWrapper(const Segment *segment, int *value) MIVRA_NOEXCEPT;
MIVRA_EXPORT int SegmentGetProbPublicWrapper(const Segment *segment, int *value) MIVRA_NOEXCEPT;
MIVRA_EXPORT int SegmentGetGrammarProbPublicWrapper(const Segment *segment, int *value) MIVRA_NOEXCEPT;
MIVRA_EXPORT int SegmentGetConfidencePublicWrapper(const Segment *segment, int *value) MIVRA_NOEXCEPT;
MIVRA_EXPORT int SegmentGetPosteriorPublicWrapper(const Segment *segment, int *value) MIVRA_NOEXCEPT;
MIVRA_EXPORT int SegmentTypeIsWordPublicWrapper(const Segment *segment, int *flag) MIVRA_NOEXCEPT;
MIVRA_EXPORT int SegmentTypeIsPhonePublicWrapper(const Segment *segment, int *flag) MIVRA_NOEXCEPT;
MIVRA_EXPORT int SegmentTypeIsStatePublicWrapper(const Segment *segment, int *flag) MIVRA_NOEXCEPT;
MIVRA_EXPORT int SegmentGetNamePublicWrapper(const Segment *segment, char *buffer, int size) MIVRA_NOEXCEPT;

/* NL values and results. An NLResult holds the interpretations of one sentence, each a list of
   filled slots with typed values; the getters read the active interpretation. An NLValue is a
   handle on one value (or none). Getters hand out copies into the caller's handle or buffer and
   free what the handle held; a text that does not fit with its terminator in size characters is
   not copied (21, buffer left empty; a value's text form keeps the pieces that fitted). Types are
   0 integer, 1 string, 2 structure, 3 list, 4 float. A freed result or handle must not be used
   again: its validity cannot be told from freed memory. */
typedef struct NLResult NLResult;
typedef struct NLValue NLValue;
/* The NL result of a recognition answer, copied into the destination. */
MIVRA_EXPORT int RecResultNLResultPublicWrapper(const RecResult *result, int answer, NLResult *destination) MIVRA_NOEXCEPT;
/* The exception the first answer's interpretation reports in its slot "exception": the status
   code named by its "status" feature (152 for a name that is no status) and its "explanation"
   text. 52 when there is none; 46 for a buffer with a size below 1. Either out-argument may be
   NULL. */
MIVRA_EXPORT int RecResultExceptionPublicWrapper(const RecResult *result, int *status_code, char *explanation,
                                                 int size) MIVRA_NOEXCEPT;
MIVRA_EXPORT NLResult *NLInitializeResultPublicWrapper(int *status) MIVRA_NOEXCEPT;
MIVRA_EXPORT void NLFreeResultPublicWrapper(NLResult *result) MIVRA_NOEXCEPT;
MIVRA_EXPORT void NLClearResultPublicWrapper(NLResult *result) MIVRA_NOEXCEPT;
MIVRA_EXPORT int NLGetInterpretationScorePublicWrapper(NLResult *result, int *words_covered, int *phrases) MIVRA_NOEXCEPT;
MIVRA_EXPORT int NLIsScorePerfectPublicWrapper(NLResult *result, int *status) MIVRA_NOEXCEPT;
MIVRA_EXPORT int NLGetNumberOfInterpretationsPublicWrapper(NLResult *result, int *status) MIVRA_NOEXCEPT;
MIVRA_EXPORT int NLMakeIthInterpretationActivePublicWrapper(NLResult *result, int i) MIVRA_NOEXCEPT;
MIVRA_EXPORT int NLGetNumberOfFilledSlotsPublicWrapper(NLResult *result, int *status) MIVRA_NOEXCEPT;
MIVRA_EXPORT int NLGetIthSlotNameAndTypePublicWrapper(NLResult *result, int i, char *buffer, int size, int *type) MIVRA_NOEXCEPT;
MIVRA_EXPORT int NLGetSlotValuePublicWrapper(NLResult *result, const char *slot_name, NLValue *value) MIVRA_NOEXCEPT;
MIVRA_EXPORT int NLGetIntSlotValuePublicWrapper(NLResult *result, const char *slot_name, int *integer) MIVRA_NOEXCEPT;
MIVRA_EXPORT int NLGetFloatSlotValuePublicWrapper(NLResult *result, const char *slot_name, double *real) MIVRA_NOEXCEPT;
MIVRA_EXPORT int NLGetStringSlotValuePublicWrapper(NLResult *result, const char *slot_name, char *buffer, int size) MIVRA_NOEXCEPT;
MIVRA_EXPORT int NLGetSlotTypePublicWrapper(NLResult *result, const char *slot_name, int *type) MIVRA_NOEXCEPT;
MIVRA_EXPORT int NLGetSlotValueAsStringPublicWrapper(NLResult *result, const char *slot_name, char *buffer, int size) MIVRA_NOEXCEPT;
MIVRA_EXPORT int NLGetInterpretationStringPublicWrapper(NLResult *result, char *buffer, int size) MIVRA_NOEXCEPT;
MIVRA_EXPORT int NLGetReadableInterpretationStringPublicWrapper(NLResult *result, char *buffer, int size) MIVRA_NOEXCEPT;
MIVRA_EXPORT int NLClearSlotPublicWrapper(NLResult *result, const char *slot_name) MIVRA_NOEXCEPT;
MIVRA_EXPORT int NLFillSlotWithValuePublicWrapper(NLResult *result, const char *slot_name, NLValue *value) MIVRA_NOEXCEPT;
MIVRA_EXPORT int NLGetSlotNamesFromConfigPublicWrapper(VoxiraConfig *config, NLValue *value) MIVRA_NOEXCEPT;
MIVRA_EXPORT int NLGetSlotNamesFromPackagePublicWrapper(const char *package_dir, NLValue *value) MIVRA_NOEXCEPT;
MIVRA_EXPORT NLValue *NLNewValuePublicWrapper(int *status) MIVRA_NOEXCEPT;
MIVRA_EXPORT void NLFreeValuePublicWrapper(NLValue *value) MIVRA_NOEXCEPT;
MIVRA_EXPORT int NLCopyValuePublicWrapper(NLValue *source, NLValue *destination) MIVRA_NOEXCEPT;
MIVRA_EXPORT int NLSetValueToIntPublicWrapper(NLValue *value, int integer) MIVRA_NOEXCEPT;
MIVRA_EXPORT int NLSetValueToFloatPublicWrapper(NLValue *value, double real) MIVRA_NOEXCEPT;
MIVRA_EXPORT int NLSetValueToStringPublicWrapper(NLValue *value, const char *text) MIVRA_NOEXCEPT;
MIVRA_EXPORT int NLSetValueToEmptyStructurePublicWrapper(NLValue *value) MIVRA_NOEXCEPT;
MIVRA_EXPORT int NLSetValueToEmptyListPublicWrapper(NLValue *value) MIVRA_NOEXCEPT;
MIVRA_EXPORT int NLAddFeatureValuePairToStructurePublicWrapper(NLValue *structure, const char *feature_name, NLValue *value) MIVRA_NOEXCEPT;
MIVRA_EXPORT int NLAddItemToListPublicWrapper(NLValue *list, NLValue *item) MIVRA_NOEXCEPT;
MIVRA_EXPORT int NLGetValueTypePublicWrapper(NLValue *value, int *type) MIVRA_NOEXCEPT;
MIVRA_EXPORT int NLGetIntFromValuePublicWrapper(NLValue *value, int *integer) MIVRA_NOEXCEPT;
MIVRA_EXPORT int NLGetFloatFromValuePublicWrapper(NLValue *value, double *real) MIVRA_NOEXCEPT;
MIVRA_EXPORT int NLGetStringFromValuePublicWrapper(NLValue *value, char *buffer, int size) MIVRA_NOEXCEPT;
MIVRA_EXPORT int NLGetValueAsStringPublicWrapper(NLValue *value, char *buffer, int size) MIVRA_NOEXCEPT;
MIVRA_EXPORT int NLGetLengthOfListPublicWrapper(NLValue *list, int *count) MIVRA_NOEXCEPT;
MIVRA_EXPORT int NLGetIthValueInListPublicWrapper(NLValue *list, int i, NLValue *item) MIVRA_NOEXCEPT;
MIVRA_EXPORT int NLGetIthValueAndTypeInListPublicWrapper(NLValue *list, int i, NLValue *item, int *type) MIVRA_NOEXCEPT;
MIVRA_EXPORT int NLGetIthFeatureNameAndTypePublicWrapper(NLValue *structure, int i, char *buffer, int size, int *type) MIVRA_NOEXCEPT;
MIVRA_EXPORT int NLGetFeatureValuePublicWrapper(NLValue *structure, const char *feature_name, NLValue *value) MIVRA_NOEXCEPT;
MIVRA_EXPORT int NLGetIntFeatureValuePublicWrapper(NLValue *structure, const char *feature_name, int *integer) MIVRA_NOEXCEPT;
MIVRA_EXPORT int NLGetFloatFeatureValuePublicWrapper(NLValue *structure, const char *feature_name, double *real) MIVRA_NOEXCEPT;
MIVRA_EXPORT int NLGetStringFeatureValuePublicWrapper(NLValue *structure, const char *feature_name, char *buffer, int size) MIVRA_NOEXCEPT;
MIVRA_EXPORT int NLGetFeatureTypePublicWrapper(NLValue *structure, const char *feature_name, int *type) MIVRA_NOEXCEPT;
MIVRA_EXPORT int NLGetFeatureValueAsStringPublicWrapper(NLValue *structure, const char *feature_name, char *buffer, int size) MIVRA_NOEXCEPT;


/* The recognition client. A handle from RCInitializePublicWrapper owns a copy of the configuration;
   without "package.ID" it records but does not recognise (37). Requests return at once and end on
   a worker thread with one final event: 4 (the handle's RecResult) for a recognition, 6 for a
   recording (its value 1 when a file could not be saved). Callbacks run on the client's or the
   audio object's threads. The callback's value is pointer-sized: event 1 (start of speech)
   carries the address of the client's int holding the first speech sample, valid during the
   callback; event 4 (final result) carries the client's RecResult (a RecResult *, the same as
   RCGetRecResultPublicWrapper returns); 2 carries the end sample, 5 the level, 7 0.
   RCTerminatePublicWrapper aborts a running request and waits for it; called from one
   of the handle's own callbacks it refuses with 1. */
typedef struct RecClient RecClient;
typedef int (*RCEventCallback)(void *user_data, int event, intptr_t value);
MIVRA_EXPORT RecClient *RCInitializePublicWrapper(VoxiraConfig *config, int *status) MIVRA_NOEXCEPT;
MIVRA_EXPORT int RCTerminatePublicWrapper(RecClient *client) MIVRA_NOEXCEPT;
/* A time-out of 0, below one sample or NaN never fires. */
MIVRA_EXPORT int RCRecognizePublicWrapper(RecClient *client, const char *grammar, float timeout_seconds) MIVRA_NOEXCEPT;
MIVRA_EXPORT int RCStartRecognizingPublicWrapper(RecClient *client, const char *grammar) MIVRA_NOEXCEPT;
MIVRA_EXPORT int RCStopRecognizingPublicWrapper(RecClient *client) MIVRA_NOEXCEPT;
/* A blank-separated list of waveform files and "-pause:MS" silences; 1 when it yields no samples. */
MIVRA_EXPORT int RCRecognizeFilePublicWrapper(RecClient *client, const char *grammar, const char *file_list,
                                              int unused) MIVRA_NOEXCEPT;
MIVRA_EXPORT int RCAbortPublicWrapper(RecClient *client) MIVRA_NOEXCEPT;
MIVRA_EXPORT int RCRecordPublicWrapper(RecClient *client, const char *file_name) MIVRA_NOEXCEPT;
MIVRA_EXPORT int RCStartRecordingPublicWrapper(RecClient *client, const char *file_name) MIVRA_NOEXCEPT;
MIVRA_EXPORT int RCStopRecordingPublicWrapper(RecClient *client) MIVRA_NOEXCEPT;
MIVRA_EXPORT int RCRegisterCallbackPublicWrapper(RecClient *client, int event, RCEventCallback function,
                                                 void *user_data) MIVRA_NOEXCEPT;
MIVRA_EXPORT RecResult *RCGetRecResultPublicWrapper(RecClient *client, int unused) MIVRA_NOEXCEPT;

/* Typed parameters, routed by the name's prefix: "audio." and "ep." (audio object and endpointer),
   "audiocheck." (signal-quality analyser; int and float only), "config." and "package." (the
   handle's configuration copy), "client." (the handle's own settings) and "rec." (the recognizer;
   37 without package). A name of no module gives 38. String results are cut to size - 1. */
MIVRA_EXPORT int RCSetIntParameterPublicWrapper(RecClient *client, const char *name, int value) MIVRA_NOEXCEPT;
MIVRA_EXPORT int RCSetFloatParameterPublicWrapper(RecClient *client, const char *name, float value) MIVRA_NOEXCEPT;
MIVRA_EXPORT int RCSetStringParameterPublicWrapper(RecClient *client, const char *name, const char *value) MIVRA_NOEXCEPT;
MIVRA_EXPORT int RCGetIntParameterPublicWrapper(RecClient *client, const char *name, int *value) MIVRA_NOEXCEPT;
MIVRA_EXPORT int RCGetFloatParameterPublicWrapper(RecClient *client, const char *name, float *value) MIVRA_NOEXCEPT;
MIVRA_EXPORT int RCGetStringParameterPublicWrapper(RecClient *client, const char *name, char *buffer, int size) MIVRA_NOEXCEPT;

/* Playback of the last utterance or of a file list (as for RCRecognizeFilePublicWrapper); each
   ends with event 7. Refused with 1 while a request runs. Ranges outside the audio are fitted to
   it; a last sample of 0 means the end. */
MIVRA_EXPORT int RCPlayLastUtterancePublicWrapper(RecClient *client) MIVRA_NOEXCEPT;
MIVRA_EXPORT int RCPlayLastUtteranceSamplePublicWrapper(RecClient *client, int first_sample, int last_sample) MIVRA_NOEXCEPT;
MIVRA_EXPORT int RCPlayLastUtteranceFramePublicWrapper(RecClient *client, int first_frame, int last_frame) MIVRA_NOEXCEPT;
MIVRA_EXPORT int RCPlayLastUtteranceTimePublicWrapper(RecClient *client, float start_seconds, float end_seconds) MIVRA_NOEXCEPT;
MIVRA_EXPORT int RCPlayFilePublicWrapper(RecClient *client, const char *file_list) MIVRA_NOEXCEPT;
MIVRA_EXPORT int RCPlayFileSamplePublicWrapper(RecClient *client, const char *file_list, int first_sample,
                                               int last_sample) MIVRA_NOEXCEPT;
MIVRA_EXPORT int RCPlayFileFramePublicWrapper(RecClient *client, const char *file_list, int first_frame,
                                              int last_frame) MIVRA_NOEXCEPT;
MIVRA_EXPORT int RCPlayFileTimePublicWrapper(RecClient *client, const char *file_list, float start_seconds,
                                             float end_seconds) MIVRA_NOEXCEPT;
MIVRA_EXPORT int RCKillPlaybackPublicWrapper(RecClient *client) MIVRA_NOEXCEPT;

/* Grammars of the handle, run-time word grammars (refused with 1 while a request runs), text
   interpretation and the audio channel. */
MIVRA_EXPORT int RCGetNumGrammarsPublicWrapper(RecClient *client, int *count) MIVRA_NOEXCEPT;
MIVRA_EXPORT int RCGetGrammarPublicWrapper(RecClient *client, char *buffer, int size, int index) MIVRA_NOEXCEPT;
MIVRA_EXPORT int RCSetWordGrammarPublicWrapper(RecClient *client, WordGrammarInfoList *list, const char *label) MIVRA_NOEXCEPT;
MIVRA_EXPORT int RCSetConsistencyPronsGrammarPublicWrapper(RecClient *client, WordGrammarInfoList *list) MIVRA_NOEXCEPT;
MIVRA_EXPORT int RCSetClashPronsGrammarPublicWrapper(RecClient *client, WordGrammarInfoList *list) MIVRA_NOEXCEPT;
MIVRA_EXPORT int RCInterpretPublicWrapper(RecClient *client, const char *sentence, const char *grammar,
                                          NLResult *result) MIVRA_NOEXCEPT;
MIVRA_EXPORT int RCNewAudioChannelPublicWrapper(RecClient *client) MIVRA_NOEXCEPT;

/* Pronunciation-score queries on the last scored answer, once "client.ScoringConfigFile" has
   loaded a scoring object (set it with RCSetStringParameterPublicWrapper). Each sets its output
   to 0 first; 1 without a scoring object, for a bad word index, or a NULL or terminated handle. */
MIVRA_EXPORT int RCGetSentenceScorePublicWrapper(RecClient *client, float *score) MIVRA_NOEXCEPT;
MIVRA_EXPORT int RCGetSentenceDurationPublicWrapper(RecClient *client, int *frames) MIVRA_NOEXCEPT;
MIVRA_EXPORT int RCGetNumWordsInSentencePublicWrapper(RecClient *client, int *count) MIVRA_NOEXCEPT;
MIVRA_EXPORT int RCGetWordScorePublicWrapper(RecClient *client, int word, float *score) MIVRA_NOEXCEPT;
MIVRA_EXPORT int RCGetPhraseScorePublicWrapper(RecClient *client, int first_word, int last_word, float *score) MIVRA_NOEXCEPT;
MIVRA_EXPORT int RCGetWordDurationPublicWrapper(RecClient *client, int word, int *frames) MIVRA_NOEXCEPT;
MIVRA_EXPORT int RCGetWordStartPublicWrapper(RecClient *client, int word, int *frame) MIVRA_NOEXCEPT;
MIVRA_EXPORT int RCGetWordEndPublicWrapper(RecClient *client, int word, int *frame) MIVRA_NOEXCEPT;

/* Analyses a host's buffer with the handle's analyser; read the results as "audiocheck."
   parameters. 1 for a NULL handle or one without analyser. */
MIVRA_EXPORT int AudioCheckAnalyzeBufferPublicWrapper(RecClient *client, short *samples, int count, int endpointed) MIVRA_NOEXCEPT;
/* Not offered: returns 1. */
MIVRA_EXPORT int RCRegisterToolbookCallbackPublicWrapper(void) MIVRA_NOEXCEPT;

/* Forced alignment. A handle holds one pronunciation dictionary for it: the package's
   "dictionary" file, loaded at start-up when there is one, or a file the host loads (8 when it
   cannot be loaded; the old dictionary stays). Setting up a sentence installs, at the dynamic
   grammar label named, a word grammar of the sentence's words (each with all its pronunciations)
   and a closing "-pau-"; a following recognition on a grammar using that label aligns the
   sentence. 0 when installed, 37 without recognizer, 1 when it fails, while a request runs, or for
   a NULL or terminated handle. */
MIVRA_EXPORT int RCLoadForcedAlignmentDictionaryPublicWrapper(RecClient *client, const char *path) MIVRA_NOEXCEPT;
MIVRA_EXPORT int RCSetupForcedAlignmentForSentencePublicWrapper(RecClient *client, const char *grammar_name,
                                                                const char *sentence) MIVRA_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
