/*
 * Answers what the backtrace asks of its pass, either by calling the engines through the table or
 * by reading and writing the pass's own fields through pointers. The pointers to the phone
 * processor and the backtrace are followed again at each request, so a change the pass makes to
 * those fields is seen here.
 */
#include "recognizer/pass/pass_backtrace_host.h"


const char *PassBacktraceHost::WordOfNode(const NODE *node) const {
  const char *word = engines_->gp_word_name_for_node(gp_, node);
  return word != nullptr ? word : "";
}

void PassBacktraceHost::AdoptPartialResultList(RESULT_LIST *list) {
  const PassEngines &e = *engines_;
  if (home_ == nullptr) {
    // No one could own it.
    if (list != nullptr) e.result_list_free(list);
    return;
  }
  // A list that is already at home must survive being adopted again, so only a different
  // predecessor is freed. A null list empties the home.
  if (*home_ != nullptr && *home_ != list) e.result_list_free(*home_);
  *home_ = list;
}

int PassBacktraceHost::RejectWeight() const { return pass_.reject_weight != nullptr ? *pass_.reject_weight : 0; }

// As the pass sets its reject weight: its own and its phone processor's.
void PassBacktraceHost::SetRejectWeight(int weight) {
  if (pass_.reject_weight != nullptr) *pass_.reject_weight = weight;
  if (pass_.pp != nullptr && *pass_.pp != nullptr) engines_->pp_set_reject_weight(*pass_.pp, weight);
}

int PassBacktraceHost::WordTransitionWeight() const {
  // Stays 0 when there is no getter to call.
  int value = 0;
  if (gp_ != nullptr && engines_->gp_parameters.get_int != nullptr)
    engines_->gp_parameters.get_int(gp_, "rec.pass1.gp.WTW", &value);
  return value;
}

void PassBacktraceHost::RecordFrameScores(bool on) {
  if (pass_.pp == nullptr || *pass_.pp == nullptr || pass_.bt == nullptr) return;
  if (engines_->pp_record_frame_scores != nullptr) engines_->pp_record_frame_scores(*pass_.pp, *pass_.bt, on ? 1 : 0);
}
