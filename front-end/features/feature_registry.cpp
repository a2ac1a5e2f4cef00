#include "front-end/features/feature_registry.h"

#include "front-end/features/front_end.h"
#include "front-end/features/front_end_cepstrum.h"
#include "front-end/features/front_end_delta.h"
#include "front-end/features/front_end_lookahead.h"
#include "front-end/features/front_end_feature.h"
#include "front-end/features/front_end_rasta.h"
#include "front-end/features/front_end_single_feature.h"
#include "front-end/features/front_end_filterbank.h"
#include "front-end/features/front_end_spectrum.h"
#include "front-end/vq/front_end_vq.h"
#include "front-end/features/front_end_waveform.h"
#include "utilities/memory.h"

// Empty before any static constructor runs (constant initialisation), so that the factories
// below may insert into it in whatever order the loader runs constructors. Never emptied.
// Its symbol name is fixed (no namespace), so that a test can find the table of the loaded shared
// library in the library's own symbol table without an export.
constinit NamedObjectTable mivra_front_end_feature_table;

NamedObjectTable *front_end_feature_registry() { return &mivra_front_end_feature_table; }

namespace {

// Gives the entries array back when the library is unloaded (or the process ends), so that a
// host that unloads the library loses no memory; the table is left empty rather than dangling.
struct TableRelease {
  ~TableRelease() {
    NamedObjectTable &table = mivra_front_end_feature_table;
    NamedObject **entries = table.entries;
    table.entries = nullptr;
    table.count = 0;
    table.capacity = 0;
    if (entries != nullptr) FREE(entries);
  }
} table_release;

}  // namespace

const char *const front_end_feature_names[FRONT_END_FEATURE_NAME_COUNT] = {
    "frame_waveform_portion",
    "frame_spectrum",
    "frame_filterbank_energy",
    "frame_filterbank_log_energy",
    "frame_rasta_filterbank_log_energy",
    "frame_cepstrum",
    "frame_unnormalized_cepstrum",
    "frame_unnormalized_cepstral_energy",
    "frame_cepstral_energy",
    "frame_rasta_cepstral_energy",
    "frame_lookahead_average_cepstrum",
    "frame_lookahead_cepstrum",
    "frame_lookahead_cepstral_energy",
    "frame_delta_cepstrum",
    "frame_delta_delta_cepstrum",
    "frame_delta_cepstral_energy",
    "frame_delta_delta_cepstral_energy",
    "frame_single_feature",
    "frame_btvq_single_feature",
    "frame_vq_cep",
    "frame_vq_dcep",
    "frame_vq_ddcep",
    "frame_vq_egy",
    "frame_vq_degy",
    "frame_vq_ddegy",
};

namespace {

FrontEndFeature *create_cepstrum(FrontEnd *front_end, int capacity) {
  int rasta = 0;
  if (!front_end->get_int("fe.RastaFilt", "FrontEndCepstrumType", &rasta)) return nullptr;
  return create_front_end_feature<FrontEndCepstrum>(
      front_end, capacity, rasta ? "frame_rasta_filterbank_log_energy" : "frame_filterbank_log_energy");
}

FrontEndFeature *create_unnormalized_cepstrum(FrontEnd *front_end, int capacity) {
  return create_front_end_feature<FrontEndCepstrum>(front_end, capacity, "frame_filterbank_log_energy");
}

constexpr const char *DELTA = "fe.DeltaCepstrumFrameDifference";
constexpr const char *DELTA_DELTA = "fe.DeltaDeltaCepstrumFrameDifference";

// An optional switch, 0 when absent.
int option(FrontEnd *front_end, const char *name) {
  int value = 0;
  front_end->try_get_int(name, &value);
  return value;
}

FrontEndFeature *create_delta_cepstrum(FrontEnd *front_end, int capacity) {
  const char *input = option(front_end, "fe.la.Cep") ? "frame_lookahead_cepstrum" : "frame_cepstrum";
  return create_front_end_feature<FrontEndDeltaFeature>(front_end, capacity, input, DELTA);
}

FrontEndFeature *create_delta_delta_cepstrum(FrontEnd *front_end, int capacity) {
  return create_front_end_feature<FrontEndDeltaFeature>(front_end, capacity, "frame_delta_cepstrum", DELTA_DELTA);
}

// The normalised energies are never differenced: the delta energy is that of the plain or the
// RASTA-filtered energy.
FrontEndFeature *create_delta_cepstral_energy(FrontEnd *front_end, int capacity) {
  const char *input = "frame_unnormalized_cepstral_energy";
  if (option(front_end, "fe.la.C0") == 0) {
    int rasta = 0;
    if (!front_end->get_int("fe.RastaFilt", "FrontEndDeltaCepstralEnergyType", &rasta)) return nullptr;
    if (rasta) input = "frame_rasta_cepstral_energy";
  }
  return create_front_end_feature<FrontEndDeltaFeature>(front_end, capacity, input, DELTA);
}

FrontEndFeature *create_delta_delta_cepstral_energy(FrontEnd *front_end, int capacity) {
  return create_front_end_feature<FrontEndDeltaFeature>(front_end, capacity, "frame_delta_cepstral_energy",
                                                        DELTA_DELTA);
}

// One factory per name. A creator is null while its feature's class is not part of the build:
// the factory then makes nothing and get_feature_index gives -1 for the name.
#define MIVRA_FEATURE(index, creator) \
  FrontEndFeatureType feature_type_##index(front_end_feature_names[index], creator, &mivra_front_end_feature_table)

MIVRA_FEATURE(0, &create_front_end_feature<FrontEndWaveform>);
MIVRA_FEATURE(1, &create_front_end_feature<FrontEndSpectralEnergy>);
MIVRA_FEATURE(2, &create_front_end_feature<FrontEndFilterBankEnergy>);
MIVRA_FEATURE(3, &create_front_end_feature<FrontEndFilterBankLogEnergy>);
MIVRA_FEATURE(4, &create_front_end_feature<FrontEndRastaFilterBankLogEnergy>);
MIVRA_FEATURE(5, &create_cepstrum);
MIVRA_FEATURE(6, &create_unnormalized_cepstrum);
MIVRA_FEATURE(7, &create_front_end_feature<FrontEndCepstralEnergy>);
MIVRA_FEATURE(8, &create_front_end_feature<FrontEndNormalizedCepstralEnergy>);
MIVRA_FEATURE(9, &create_front_end_feature<FrontEndRastaCepstralEnergy>);
MIVRA_FEATURE(10, &create_front_end_feature<FrontEndLookaheadAverageCepstrum>);
MIVRA_FEATURE(11, &create_front_end_feature<FrontEndLookaheadCepstrum>);
MIVRA_FEATURE(12, &create_front_end_feature<FrontEndLookaheadCepstralEnergy>);
MIVRA_FEATURE(13, &create_delta_cepstrum);
MIVRA_FEATURE(14, &create_delta_delta_cepstrum);
MIVRA_FEATURE(15, &create_delta_cepstral_energy);
MIVRA_FEATURE(16, &create_delta_delta_cepstral_energy);
MIVRA_FEATURE(17, &create_front_end_feature<FrontEndSingleFeature>);
MIVRA_FEATURE(18, &create_front_end_feature<FrontEndBTVQSingleFeature>);
MIVRA_FEATURE(19, &create_vq_cepstrum);
MIVRA_FEATURE(20, &create_vq_delta_cepstrum);
MIVRA_FEATURE(21, &create_vq_delta_delta_cepstrum);
MIVRA_FEATURE(22, &create_vq_energy);
MIVRA_FEATURE(23, &create_vq_delta_energy);
MIVRA_FEATURE(24, &create_vq_delta_delta_energy);

#undef MIVRA_FEATURE

}  // namespace
