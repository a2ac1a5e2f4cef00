#pragma once
// The settings of a verification control file: 37 typed fields with defaults and inclusive ranges,
// matched and printed in table order.

#include <optional>
#include <string>

struct VoxiraConfig;

inline constexpr int kChannelThresholdCount = 99;

struct SV_Settings {
  std::optional<std::string> front_end_ctrl_file;
  std::optional<std::string> cohorts_db;
  float score_threshold = 0.0f;
  float ch_score_delta_threshold[kChannelThresholdCount] = {};
  float ep_speech_silence_threshold = 0.0f;
  int ep_use_barge_in = 0;
  int train_num_gaussians = 0;
  int train_max_num_gaussians = 0;
  int train_min_num_gaussians = 0;
  int train_frames_per_gaussian = 0;
  int train_use_fixed_num_gaussians = 0;
  int train_num_vq_iterations = 0;
  int train_num_gauss_iterations = 0;
  int train_use_vq = 0;
  int train_use_top_n_vq = 0;
  float train_threshold_fraction = 0.0f;
  float train_adapt_alfa = 0.0f;
  int train_use_adaptation = 0;
  int train_ss_detection = 0;
  int verify_ss_detection = 0;
  float verify_scale_weight = 0.0f;
  float vtfo_cohorts_weight = 0.0f;
  float vtfo_claimant_weight = 0.0f;
  float vtfo_cohorts_vscaling = 0.0f;
  float vtfo_claimant_vscaling = 0.0f;
  float var_tfo_delta_thres = 0.0f;
  float mean_tfo_delta_thres = 0.0f;
  float score_norm_var_fac = 0.0f;
  float score_norm_mean_fac = 0.0f;
  int verify_decode_n = 0;
  int cohort_gen_mode = 0;
  int score_norm_method = 0;
  int verify_use_adaptation = 0;
  float verify_scale_gaussian = 0.0f;
  int verify_incr_frame = 0;
  int train_verify_incr_frame = 0;
  int train_incr_frame = 0;
};

// Reads the control file into the settings: "name=value" lines go into the configuration as
// settable, validated assignments (source "vapi"); other lines set a field ("name value" or
// "name[index] value", names in any letter case). Bad lines are reported and skipped; fields not
// set validly take their defaults; the settings are then printed on standard error. 0, or 3 when
// the file cannot be opened. Messages carry the function name given.
int read_sv_control_file(const char *path, SV_Settings *settings, VoxiraConfig *config, const char *function);
