/* A host of the library through its exports alone: opens a package with a compiled grammar,
   recognises one waveform file, checks the first answer, reads every answer of the n-best list
   with its segmentation, and frees everything it made.

   host PACKAGE_DIR GRAMMAR_FILE WAV "EXPECTED ANSWER"

   Exit 0 when all checks hold; each failed check is printed. */
#define _POSIX_C_SOURCE 200809L

#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "mivra.h"

/* Drives one recognition through the library's exports and counts failed checks instead of
   stopping at the first. main builds a configuration, makes a client from it and starts the file;
   on_event then passes the final result to the waiting main through a Waiter. The result is copied
   before the client is terminated, and the answers and their segmentations are read from that
   copy. */
enum { kFinalResult = 4, kTextSize = 1024, kWaitSeconds = 120 };

/* Shared by on_event and wait_for_result. The wait tests finished under the lock, so a signal sent
   before the wait begins is not lost. */
struct Waiter {
  pthread_mutex_t lock;
  pthread_cond_t done;
  int finished;
  intptr_t value;
};

static int failures = 0;
/* A failed check only adds to the count and execution goes on, so code that uses a checked pointer
   still needs its own null test. */
#define CHECK(condition)                                                         \
  do {                                                                           \
    if (!(condition)) {                                                          \
      fprintf(stderr, "host.c:%d: check failed: %s\n", __LINE__, #condition);   \
      ++failures;                                                                \
    }                                                                            \
  } while (0)

/* Ignores events other than the final result. The flag and the value change under one lock, so the
   waiter cannot see finished set without its value. */
static int on_event(void *user_data, int event, intptr_t value) {
  struct Waiter *waiter = (struct Waiter *)user_data;
  if (event != kFinalResult) return 0;
  pthread_mutex_lock(&waiter->lock);
  waiter->finished = 1;
  waiter->value = value;
  pthread_cond_signal(&waiter->done);
  pthread_mutex_unlock(&waiter->lock);
  return 0;
}

/* Blocks until on_event sets finished or 120 seconds pass; 0 means the wait ended without a
   result. */
static int wait_for_result(struct Waiter *waiter) {
  struct timespec until;
  /* pthread_cond_timedwait takes an absolute time, by default on the realtime clock, so the
     deadline is set once and early wake-ups do not extend it. */
  clock_gettime(CLOCK_REALTIME, &until);
  until.tv_sec += kWaitSeconds;
  pthread_mutex_lock(&waiter->lock);
  int timed_out = 0;
  while (!waiter->finished && !timed_out) timed_out = pthread_cond_timedwait(&waiter->done, &waiter->lock, &until) != 0;
  const int finished = waiter->finished;
  pthread_mutex_unlock(&waiter->lock);
  return finished;
}

/* Looks at the first character only: "<s>" and "-" are pauses, an empty name is not. */
static int is_pause(const char *word) { return word[0] == '-' || word[0] == '<' || word[0] == '@'; }

/* Reads the answer's segmentation; writes its non-pause words, blank-separated, into `words`. */
static void read_segmentation(const RecResult *result, int answer, int frames, char *words, size_t size) {
  words[0] = '\0';
  SegmentInfo *info = SegmentInfoNewPublicWrapper(16);
  CHECK(info != NULL);
  if (info == NULL) return;
  CHECK(RecResultSegmentInfoPublicWrapper(result, answer, info) == 0);
  CHECK(SegmentInfoIsValidPublicWrapper(info) == 0);
  /* With previous_end at -1 the first word must start at frame 0 by the same test as the others;
     after a word ending at 41 the next must start at 42. */
  int count = 0, has_phones = 0, previous_end = -1;
  CHECK(SegmentInfoGetNumWordsPublicWrapper(info, &count) == 0);
  CHECK(count >= 1);
  CHECK(SegmentInfoHasPhonesPublicWrapper(info, &has_phones) == 0 && has_phones == 1);
  for (int w = 0; w < count; ++w) {
    Segment *segment = NULL;
    char name[kTextSize] = "";
    int start = -1, end = -1, type = 0, phones = 0;
    CHECK(SegmentInfoGetWordSegmentPublicWrapper(info, w, &segment) == 0 && segment != NULL);
    if (segment == NULL) continue;
    CHECK(SegmentGetNamePublicWrapper(segment, name, sizeof name) == 0);
    CHECK(SegmentGetStartPublicWrapper(segment, &start) == 0 && SegmentGetEndPublicWrapper(segment, &end) == 0);
    CHECK(SegmentGetTypePublicWrapper(segment, &type) == 0 && type == 1);
    /* Words follow each other without overlap, inside the utterance. */
    CHECK(start == previous_end + 1);
    /* The result's frame count leaves out the pass's last two frames, which a closing pause may
       still take. */
    CHECK(start <= end && end < frames + 2);
    previous_end = end;
    CHECK(SegmentInfoGetNumPhonesInWordPublicWrapper(info, w, &phones) == 0 && phones >= 1);
    for (int p = 0; p < phones; ++p) {
      Segment *phone = NULL;
      int phone_start = -1, phone_end = -1;
      CHECK(SegmentInfoGetPhoneSegmentInWordPublicWrapper(info, w, p, &phone) == 0 && phone != NULL);
      if (phone == NULL) continue;
      CHECK(SegmentGetStartPublicWrapper(phone, &phone_start) == 0 && SegmentGetEndPublicWrapper(phone, &phone_end) == 0);
      CHECK(phone_start >= start && phone_end <= end);
    }
    if (!is_pause(name)) {
      /* The bound leaves room for the final NUL: with size 1024 and 10 characters held, at most
         1013 more are added. */
      if (words[0] != '\0') strncat(words, " ", size - strlen(words) - 1);
      strncat(words, name, size - strlen(words) - 1);
    }
  }
  CHECK(SegmentInfoDeletePublicWrapper(info) == 0);
}

int main(int argc, char **argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: host PACKAGE_DIR GRAMMAR_FILE WAV \"EXPECTED ANSWER\"\n");
    return 2;
  }
  const char *package = argv[1], *grammar = argv[2], *wav = argv[3], *expected = argv[4];
  int status = -1;
  VoxiraConfig *config = VoxiraConfigBuildPublicWrapper(package, &status);
  CHECK(config != NULL && status == 0);
  if (config == NULL) return 1;
  /* The prefix takes 23 of the 1056 bytes, which leaves room for a path of 1032 characters;
     snprintf cuts a longer one. */
  char node_array[kTextSize + 32];
  snprintf(node_array, sizeof node_array, "rec.pass1.gp.NodeArray=%s", grammar);
  char *settings[] = {node_array,          "package.NumGrammars=1", "package.GrammarName0=.main",
                      "audio.Device=null", "rec.SegmentResults=3",  "config.DebugLevel=1",
                      "rec.NumNBest=3", "rec.pass1.bt.Phones=TRUE"};
  int count = (int)(sizeof settings / sizeof settings[0]);
  config = VoxiraConfigFromStringArrayPublicWrapper(config, &count, settings, "host", 0, 0, 0, &status);
  CHECK(config != NULL && status == 0);
  if (config == NULL) return 1;

  RecClient *client = RCInitializePublicWrapper(config, &status);
  /* Freed before the client is tested for null, so the configuration is released whether or not
     the client was made. */
  CHECK(VoxiraConfigFreePublicWrapper(config) == 0);
  CHECK(client != NULL && status == 0);
  if (client == NULL) return 1;
  /* The callback writes to this local through a pointer, so it must stay in scope until the client
     is terminated. */
  struct Waiter waiter = {PTHREAD_MUTEX_INITIALIZER, PTHREAD_COND_INITIALIZER, 0, 0};
  /* Registered before recognition starts, so that the final event cannot come too early to be
     seen. */
  CHECK(RCRegisterCallbackPublicWrapper(client, kFinalResult, on_event, &waiter) == 0);
  CHECK(RCRecognizeFilePublicWrapper(client, ".main", wav, 0) == 0);
  CHECK(wait_for_result(&waiter));

  /* Event 4 carries the client's own result. */
  const RecResult *own = RCGetRecResultPublicWrapper(client, 0);
  CHECK(own != NULL && (const RecResult *)waiter.value == own);
  /* A copy of our own outlives the client. */
  RecResult *result = RecResultNewPublicWrapper();
  CHECK(result != NULL && RecResultCopyPublicWrapper(own, result) == 0);
  CHECK(RCTerminatePublicWrapper(client) == 0);

  int answers = 0, frames = 0;
  CHECK(RecResultNumAnswersPublicWrapper(result, &answers) == 0 && answers >= 1);
  CHECK(RecResultNumFramesPublicWrapper(result, &frames) == 0 && frames > 0);
  for (int a = 0; a < answers; ++a) {
    char text[kTextSize] = "", words[kTextSize] = "";
    int probability = 0, confidence = 0, word_count = 0;
    CHECK(RecResultStringPublicWrapper(result, a, text, sizeof text) == 0);
    CHECK(RecResultTotalProbabilityPublicWrapper(result, a, &probability) == 0);
    CHECK(RecResultOverallConfidencePublicWrapper(result, a, &confidence) == 0);
    CHECK(RecResultNumWordsPublicWrapper(result, a, &word_count) == 0 && word_count >= 0);
    read_segmentation(result, a, frames, words, sizeof words);
    /* The segmentation's words are the answer's. */
    CHECK(strcmp(words, text) == 0);
    printf("answer %d: \"%s\" probability %d confidence %d\n", a + 1, text, probability, confidence);
    /* Only the first answer has an expected text; the others are compared just with their own
       segmentation. */
    if (a == 0) CHECK(strcmp(text, expected) == 0);
  }
  /* Answers count from 0, so this index is one past the last: with 3 answers, index 3 must return
     status 36. */
  CHECK(RecResultStringPublicWrapper(result, answers, (char[8]){0}, 8) == 36);
  CHECK(RecResultDeletePublicWrapper(result) == 0);
  printf("%s\n", failures == 0 ? "host: all checks passed" : "host: checks failed");
  return failures == 0 ? 0 : 1;
}
