// Enrollment pronunciation texts as a host passes them, with the settings and a recognised model
// sequence taken from the input, through one whole test: setting the prons, the frame scores, the
// alignments and the decisions.
//
// Input: four setting bytes (enroll offset, CC test version, enroll count, thresholds), then lines:
// a line that begins with 'C' is a clash pron (the rest of it), any other a consistency pron; the
// last line is the recognised sequence, words separated by spaces, five frames each.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "recognizer/backtrace/backtrace_record.h"
#include "recognizer/backtrace/enrollment.h"
#include "recognizer/results/result_list.h"
#include "support/result_lists.h"
#include "utilities/messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const bool quiet = (set_message_level(0), true);
  (void)quiet;
  if (size < 4) return 0;
  BACKTRACE bt{};
  bt.enroll_offset = data[0] % 16;
  bt.cc_test_version = data[1] % 4;
  bt.enroll_count = data[2];
  bt.clash_threshold = (data[3] & 0x0F) * 25;
  bt.consistency_threshold = (data[3] >> 4) * 200 - 1600;
  bt.consistency_norm = data[3] % 7;
  const std::string text(reinterpret_cast<const char *>(data + 4), size - 4);
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  if (lines.empty()) return 0;
  const std::string recognised = lines.back();
  lines.pop_back();
  std::vector<const char *> consistency, clash;
  for (const std::string &line : lines) {
    if (!line.empty() && line[0] == 'C')
      clash.push_back(line.c_str() + 1);
    else
      consistency.push_back(line.c_str());
  }
  SetConsistencyProns(&bt, consistency.data(), static_cast<int>(consistency.size()));
  SetClashProns(&bt, clash.data(), static_cast<int>(clash.size()));
  EnrollmentInitSentence(&bt);

  RESULT_LIST *list = ResultListNew();
  std::istringstream words(recognised);
  int frame = 0;
  int score = -1;
  for (std::string word; words >> word && frame < 4000; frame += 5) {
    for (int t = frame + 1; t <= frame + 5; t += 2) EnrollmentFrameScores(&bt, word.c_str(), score, t, score - 3, t - 1);
    mivra_test::AddEntry(list, 'w', word.c_str(), frame, frame + 4, score * 5);
    score = score * 7 % 101 - 50;
  }
  EnrollmentEndSentence(&bt, list);
  int value = 0;
  BacktraceGetConsistencyStatus(&bt, &value);
  BacktraceGetClashStatus(&bt, &value);
  EnrollmentInitSentence(&bt);
  ResultListFree(list);
  EnrollmentFree(&bt);
  return 0;
}
