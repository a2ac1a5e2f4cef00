// Hypothesis storage over many utterances: memory stays flat and the pool keeps one storage
// object. Accounting is switched on for the whole process, so this runs in its own executable.

#include <gtest/gtest.h>

#include "front-end/models/phonetic_models.h"
#include "recognizer/grammar/gp_fixture.h"
#include "utilities/memory.h"

using namespace gp_test;

namespace {

class HypStorageAccounts : public GpFixture {
 protected:
  static void SetUpTestSuite() { enable_memory_accounting(); }
};

long Balance(const char *account) {
  long balance = 0, high = 0, calls = 0;
  return GetMemoryAccount(account, &balance, &high, &calls) ? balance : -1;
}

TEST_F(HypStorageAccounts, AHundredUtterancesLeaveTheAccountFlat) {
  GpPtr gp(Create());
  ASSERT_NE(gp, nullptr) << err_;
  PHONETIC_MODEL models[3]{};
  for (int i = 0; i < 3; ++i) models[i].num_states = 2 + 3 * i;
  NODE *nodes = gp->grammar->nodes;
  long after_first = -1;
  for (int utterance = 0; utterance < 100; ++utterance) {
    ASSERT_EQ(GpInitSentence(gp.get(), &client_), 1);
    for (int k = 0; k < 500; ++k) {
      const int gstate = 1 + k % 2;
      // Models of changing size make records grow their state arrays now and then.
      nodes[gstate].model = reinterpret_cast<std::intptr_t>(&models[(k + utterance) % 3]);
      HYP *existing = gp->method->map_lookup(gp.get(), gstate, 0);
      if (existing != nullptr) {
        ASSERT_EQ(ActiveHypDeactivate(gp.get(), existing), 1);
      }
      int error = 0;
      ASSERT_NE(ActiveHypActivate(gp.get(), &nodes[gstate], gstate, k, k, nullptr, nullptr, 0, nullptr, &error), nullptr);
    }
    HypTag tag = nullptr;
    std::int32_t score = 0;
    ASSERT_EQ(GpEndSentence(gp.get(), &client_, &tag, &score), 1);
    EXPECT_EQ(gp->real_list->count, 0);
    EXPECT_EQ(gp->null_list->count, 0);
    const long balance = Balance(ACTIVE_HYPS_ACCOUNT);
    ASSERT_GT(balance, 0);
    if (utterance == 0) {
      after_first = balance;
    } else {
      ASSERT_EQ(balance, after_first) << "utterance " << utterance;
    }
  }
  // One storage object in the pool: the first take gets it, the second finds none.
  AvailableHypLbuf *first = nullptr;
  AvailableHypLbuf *second = nullptr;
  ResourceType<AvailableHypLbuf> first_holder(&first);
  ResourceType<AvailableHypLbuf> second_holder(&second);
  EXPECT_EQ(client_.Get(first_holder, kAvailableHypLbufName), RESOURCE_POOL_OK);
  EXPECT_EQ(client_.Get(second_holder, kAvailableHypLbufName), RESOURCE_POOL_NO_SCRATCH);
  EXPECT_EQ(client_.Put(first_holder, kAvailableHypLbufName), RESOURCE_POOL_OK);
}

}  // namespace
