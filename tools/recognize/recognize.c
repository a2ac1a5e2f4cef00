/* mivra-recognize: recognises waveform files, or live speech, against a compiled grammar and
   prints the answers, through the library's public header alone.

   mivra-recognize --package DIR --grammar FILE [--top NAME] [--verbose] WAV...
   mivra-recognize --package DIR --grammar FILE [--top NAME] [--verbose] --live [--count N]

   Each answer is printed with its text, total probability and confidence, then its words with
   their start and end in seconds. Exit 0 when every file was recognised, 1 otherwise. */

#define _POSIX_C_SOURCE 200809L

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "mivra.h"

enum { kFinalResult = 4, kTextSize = 1024, kWaitSeconds = 120 };

static volatile sig_atomic_t interrupted = 0;
static void on_interrupt(int signal_number) {
  (void)signal_number;
  interrupted = 1;
}

struct Waiter {
  pthread_mutex_t lock;
  pthread_cond_t done;
  int finished;
};

static int on_event(void *user_data, int event, intptr_t value) {
  (void)value;
  struct Waiter *waiter = (struct Waiter *)user_data;
  if (event != kFinalResult) return 0;
  pthread_mutex_lock(&waiter->lock);
  waiter->finished = 1;
  pthread_cond_signal(&waiter->done);
  pthread_mutex_unlock(&waiter->lock);
  return 0;
}

/* 1 when the final result came within the wait (seconds; 0 waits without limit), 0 when it did
   not or when an interrupt came first. */
static int wait_for_result(struct Waiter *waiter, int seconds) {
  struct timespec deadline;
  clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_sec += seconds;
  pthread_mutex_lock(&waiter->lock);
  int expired = 0;
  while (!waiter->finished && !expired && !interrupted) {
    /* Short waits, so that an interrupt is seen within a second. */
    struct timespec until;
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += 1;
    pthread_cond_timedwait(&waiter->done, &waiter->lock, &until);
    if (seconds > 0) {
      struct timespec now;
      clock_gettime(CLOCK_REALTIME, &now);
      expired = now.tv_sec > deadline.tv_sec || (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec);
    }
  }
  const int finished = waiter->finished;
  waiter->finished = 0;
  pthread_mutex_unlock(&waiter->lock);
  return finished;
}

/* Ends a request that gave no result in time: aborts it and takes its final event. */
static void abandon_request(RecClient *client, struct Waiter *waiter) {
  const sig_atomic_t was_interrupted = interrupted;
  interrupted = 0;
  RCAbortPublicWrapper(client);
  wait_for_result(waiter, kWaitSeconds);
  interrupted = was_interrupted;
}

static void usage(FILE *out) {
  fprintf(out,
          "usage: mivra-recognize --package DIR --grammar FILE [--top NAME] [--verbose] WAV...\n"
          "       mivra-recognize --package DIR --grammar FILE [--top NAME] [--verbose] --live [--count N]\n"
          "\n"
          "Recognises each WAV (at the package's sampling rate) with the compiled grammar FILE, or with\n"
          "--live the speech of the default capture device (the file loopback when VOXIRA_AUDIO_LOOPBACK\n"
          "names a directory), one utterance after another until interrupted or N utterances.\n"
          "Prints each answer with its probability and confidence, and its words with their times.\n"
          "  --top NAME   the grammar's top rule (default .main)\n"
          "  --verbose    the library's own progress lines on the standard error\n"
          "Exit 0 when everything was recognised, 1 otherwise.\n");
}

static int is_pause(const char *word) { return word[0] == '-' || word[0] == '<' || word[0] == '@'; }

static void print_words(FILE *out, const RecResult *result, int answer, double seconds_per_frame) {
  SegmentInfo *info = SegmentInfoNewPublicWrapper(16);
  int words = 0;
  if (info == NULL || RecResultSegmentInfoPublicWrapper(result, answer, info) != 0 ||
      SegmentInfoGetNumWordsPublicWrapper(info, &words) != 0) {
    fprintf(out, "    (no word timings)\n");
    SegmentInfoDeletePublicWrapper(info);
    return;
  }
  for (int w = 0; w < words; ++w) {
    Segment *segment = NULL;
    char name[kTextSize] = "";
    int start = 0, end = 0;
    if (SegmentInfoGetWordSegmentPublicWrapper(info, w, &segment) != 0 ||
        SegmentGetNamePublicWrapper(segment, name, sizeof name) != 0 || SegmentGetStartPublicWrapper(segment, &start) != 0 ||
        SegmentGetEndPublicWrapper(segment, &end) != 0)
      continue;
    if (is_pause(name)) continue;
    fprintf(out, "    %-12s %6.2f s to %6.2f s\n", name, start * seconds_per_frame, (end + 1) * seconds_per_frame);
  }
  SegmentInfoDeletePublicWrapper(info);
}

static int print_result(FILE *out, const char *file, const RecResult *result, double seconds_per_frame) {
  int answers = 0;
  if (RecResultNumAnswersPublicWrapper(result, &answers) != 0 || answers < 1) {
    fprintf(out, "%s: no answer\n", file);
    return 0;
  }
  fprintf(out, "%s:\n", file);
  for (int a = 0; a < answers; ++a) {
    char text[kTextSize] = "";
    int probability = 0, confidence = 0;
    RecResultStringPublicWrapper(result, a, text, sizeof text);
    RecResultTotalProbabilityPublicWrapper(result, a, &probability);
    RecResultOverallConfidencePublicWrapper(result, a, &confidence);
    fprintf(out, "  answer %d: \"%s\"  probability %d  confidence %d\n", a + 1, text, probability, confidence);
    print_words(out, result, a, seconds_per_frame);
  }
  return 1;
}

static int add_settings(VoxiraConfig **config, const char *grammar, const char *top, int verbose, int live) {
  char node_array[kTextSize + 32], top_name[kTextSize + 32];
  snprintf(node_array, sizeof node_array, "rec.pass1.gp.NodeArray=%s", grammar);
  snprintf(top_name, sizeof top_name, "package.GrammarName0=%s", top);
  char *settings[] = {node_array,
                      "package.NumGrammars=1",
                      top_name,
                      /* Audio opens even for files: a machine without sound must still work. */
                      live ? "audio.Device=default" : "audio.Device=null",
                      "rec.SegmentResults=1",
                      verbose ? "config.DebugLevel=4" : "config.DebugLevel=1"};
  int count = (int)(sizeof settings / sizeof settings[0]);
  int status = 0;
  /* These names have no row in the parameter table: they go in unchecked, as a package's files would. */
  *config = VoxiraConfigFromStringArrayPublicWrapper(*config, &count, settings, "mivra-recognize", 0, 0, 0, &status);
  return *config != NULL && status == 0;
}

/* Recognises each file in turn; the number that failed. */
static int recognise_files(RecClient *client, struct Waiter *waiter, const char *top, char **files, int count,
                           FILE *out, double seconds_per_frame) {
  int failures = 0;
  for (int i = 0; i < count && !interrupted; ++i) {
    if (access(files[i], R_OK) != 0) {
      fprintf(stderr, "mivra-recognize: cannot read \"%s\": %s\n", files[i], strerror(errno));
      ++failures;
      continue;
    }
    const int status = RCRecognizeFilePublicWrapper(client, top, files[i], 0);
    if (status != 0) {
      fprintf(stderr, "mivra-recognize: cannot recognise \"%s\": %s\n", files[i], VoxiraStatusMessagePublicWrapper(status));
      ++failures;
      continue;
    }
    if (!wait_for_result(waiter, kWaitSeconds)) {
      fprintf(stderr, "mivra-recognize: no result for \"%s\"\n", files[i]);
      abandon_request(client, waiter);
      ++failures;
      continue;
    }
    if (!print_result(out, files[i], RCGetRecResultPublicWrapper(client, 0), seconds_per_frame)) ++failures;
    fflush(out);
  }
  return failures + (interrupted ? 1 : 0);
}

/* Recognises endpointed utterances of the capture device until interrupted or until `count`
   utterances (0: no limit); 1 when a request failed. */
static int recognise_live(RecClient *client, struct Waiter *waiter, const char *top, int count, FILE *out,
                          double seconds_per_frame) {
  for (int n = 1; (count == 0 || n <= count) && !interrupted; ++n) {
    const int status = RCRecognizePublicWrapper(client, top, 0.0f);
    if (status != 0) {
      fprintf(stderr, "mivra-recognize: cannot listen: %s\n", VoxiraStatusMessagePublicWrapper(status));
      return 1;
    }
    if (!wait_for_result(waiter, 0)) {
      abandon_request(client, waiter);
      break;
    }
    char label[64];
    snprintf(label, sizeof label, "utterance %d", n);
    print_result(out, label, RCGetRecResultPublicWrapper(client, 0), seconds_per_frame);
    fflush(out);
  }
  return 0;
}

static int parse_count(const char *text, int *count) {
  char *end = NULL;
  errno = 0;
  const long value = strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < 1 || value > 1000000) return 0;
  *count = (int)value;
  return 1;
}

int main(int argc, char **argv) {
  const char *package = NULL, *grammar = NULL, *top = ".main";
  int verbose = 0, live = 0, count = 0, first_file = argc;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--package") == 0 && i + 1 < argc) {
      package = argv[++i];
    } else if (strcmp(argv[i], "--grammar") == 0 && i + 1 < argc) {
      grammar = argv[++i];
    } else if (strcmp(argv[i], "--top") == 0 && i + 1 < argc) {
      top = argv[++i];
    } else if (strcmp(argv[i], "--count") == 0 && i + 1 < argc) {
      if (!parse_count(argv[++i], &count)) {
        fprintf(stderr, "mivra-recognize: --count takes a number of utterances from 1\n");
        return 1;
      }
    } else if (strcmp(argv[i], "--live") == 0) {
      live = 1;
    } else if (strcmp(argv[i], "--verbose") == 0) {
      verbose = 1;
    } else if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
      usage(stdout);
      return 0;
    } else if (argv[i][0] == '-' && argv[i][1] == '-') {
      usage(stderr);
      return 1;
    } else {
      first_file = i;
      break;
    }
  }
  if (package == NULL || grammar == NULL || (live ? first_file < argc : first_file >= argc) || (count && !live)) {
    usage(stderr);
    return 1;
  }

  /* The library prints its own progress lines on the standard output: the answers go to a
     duplicate of it, and descriptor 1 goes to /dev/null (to the standard error with --verbose). */
  int answers_fd = dup(STDOUT_FILENO);
  FILE *out = answers_fd >= 0 ? fdopen(answers_fd, "w") : NULL;
  if (out == NULL) {
    fprintf(stderr, "mivra-recognize: cannot duplicate the standard output: %s\n", strerror(errno));
    return 1;
  }
  fflush(stdout);
  int quiet = verbose ? dup(STDERR_FILENO) : open("/dev/null", O_WRONLY);
  if (quiet >= 0) {
    dup2(quiet, STDOUT_FILENO);
    close(quiet);
  }

  int status = 0;
  VoxiraConfig *config = VoxiraConfigBuildPublicWrapper(package, &status);
  if (config == NULL || status != 0) {
    fprintf(stderr, "mivra-recognize: cannot read the package \"%s\": %s\n", package,
            VoxiraStatusMessagePublicWrapper(status));
    VoxiraConfigFreePublicWrapper(config);
    fclose(out);
    return 1;
  }
  if (!add_settings(&config, grammar, top, verbose, live)) {
    fprintf(stderr, "mivra-recognize: cannot add the grammar settings\n");
    fclose(out);
    return 1;
  }
  /* Word times in seconds: frames x advance / rate, from the demo's own configuration (the
     client's parameter prefixes do not reach the front end's "fe." settings). */
  int frame_advance = 0, rate = 0;
  if (VoxiraConfigGetIntParameterPublicWrapper(config, "fe.FrameAdvanceNumSamples", &frame_advance) != 0 ||
      VoxiraConfigGetIntParameterPublicWrapper(config, "rec.SamplingRate", &rate) != 0 || rate <= 0) {
    frame_advance = 0;
    rate = 1;
  }
  const double seconds_per_frame = (double)frame_advance / rate;

  RecClient *client = RCInitializePublicWrapper(config, &status);
  VoxiraConfigFreePublicWrapper(config);
  if (client == NULL || status != 0) {
    if (live)
      fprintf(stderr, "mivra-recognize: cannot open the capture device or a recognizer on \"%s\" with \"%s\": %s\n",
              package, grammar, VoxiraStatusMessagePublicWrapper(status));
    else
      fprintf(stderr, "mivra-recognize: cannot open a recognizer on \"%s\" with \"%s\": %s\n", package, grammar,
              VoxiraStatusMessagePublicWrapper(status));
    if (client != NULL) RCTerminatePublicWrapper(client);
    fclose(out);
    return 1;
  }
  struct Waiter waiter = {PTHREAD_MUTEX_INITIALIZER, PTHREAD_COND_INITIALIZER, 0};
  RCRegisterCallbackPublicWrapper(client, kFinalResult, on_event, &waiter);

  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, NULL);
  sigaction(SIGTERM, &action, NULL);

  const int failures = live ? recognise_live(client, &waiter, top, count, out, seconds_per_frame)
                            : recognise_files(client, &waiter, top, argv + first_file, argc - first_file, out,
                                              seconds_per_frame);
  RCTerminatePublicWrapper(client);
  fclose(out);
  return failures == 0 ? 0 : 1;
}
