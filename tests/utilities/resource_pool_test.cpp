/*
 * Exercises a pool that lends objects to numbered clients: shared ones counted by use, unique ones
 * held by one client at a time, and scratch ones kept in lists. A get that answers 1 leaves the
 * entry checked out to the caller, who must create the object and hand it in; 0 means done, 4
 * busy, 5 teardown, 7 an empty scratch list and 8 a refusal. Holders carry the address of the
 * caller's pointer, through which the pool sets or clears it. Deletions go to one global log,
 * which makes ownership and teardown order visible.
 */
#include "utilities/resource_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "support/capture.h"
#include "utilities/messages.h"

using mivra_test::OutputCapture;

namespace {

// What the test objects did, in order.
std::vector<std::string> events;

// Test object of the shared kind. Its destructor logs the name, so a test can tell whether the
// pool deleted it, kept it or replaced it.
class Model : public SharedResource {
 public:
  explicit Model(std::string name) : name(std::move(name)) {}
  ~Model() override { events.push_back("delete " + name); }
  std::string name;
};

// Test object of the unique kind. resets counts runs of the hand-out hook, which lets a test tell
// a reused object from one just created.
class Decoder : public UniqueResource {
 public:
  explicit Decoder(std::string name) : name(std::move(name)) {}
  ~Decoder() override { events.push_back("delete " + name); }
  void reset_for_reuse() override { ++resets; }
  std::string name;
  int resets = 0;
};

// Test object of the scratch kind. It logs DetachFromPool as well as deletion, because teardown
// has to call the two in that order for each object.
class Scratch : public PooledResource {
 public:
  explicit Scratch(std::string name) : name(std::move(name)) {}
  ~Scratch() override { events.push_back("delete " + name); }
  void reset_for_reuse() override { ++resets; }
  void DetachFromPool() override { events.push_back("detach " + name); }
  std::string name;
  int resets = 0;
};

// Gives each test a fresh pool and two clients. The pool is a raw pointer so that a test can
// delete it early and inspect what teardown logged. The clients are members and are destroyed
// after TearDown, so they outlive the pool.
class ResourcePoolTest : public ::testing::Test {
 protected:
  void SetUp() override { events.clear(); }
  void TearDown() override {
    // Does nothing when a test has already deleted the pool and set the pointer to null.
    delete pool_;
    set_message_level(4);
  }

  // Must be declared before the clients: members are initialized in declaration order, and both
  // clients take this pointer.
  ResourcePool *pool_ = new ResourcePool;
  ResourcePoolClient one_{pool_};
  ResourcePoolClient two_{pool_};
};

TEST_F(ResourcePoolTest, ClientsTakeIncreasingIds) {
  EXPECT_EQ(one_.client_id(), 1);
  EXPECT_EQ(two_.client_id(), 2);
  // Ids belong to the pool, not to the fixture, so a client made inside a test continues the count
  // at 3.
  ResourcePoolClient three(pool_);
  EXPECT_EQ(three.client_id(), 3);
}

TEST_F(ResourcePoolTest, SharedObjectIsCreatedOnceAndCountsShares) {
  Model *first = nullptr;
  ResourceType<Model> first_holder(&first);
  ASSERT_EQ(one_.GetOrLock(first_holder, "Obs-demo"), 1);
  EXPECT_EQ(first, nullptr);
  // The holder refers to the variable and not to its value, so this plain assignment is what
  // ShareAndUnlock picks up.
  first = new Model("m");
  ASSERT_EQ(one_.ShareAndUnlock(first_holder, "Obs-demo"), 0);
  EXPECT_EQ(pool_->ShareCount("Obs-demo"), 1);

  Model *second = nullptr;
  ResourceType<Model> second_holder(&second);
  ASSERT_EQ(two_.GetOrLock(second_holder, "Obs-demo"), 0);
  EXPECT_EQ(second, first);
  EXPECT_EQ(pool_->ShareCount("Obs-demo"), 2);

  // No identifier is passed: the pool finds the entry from the object's address, drops one share
  // and nulls the caller's variable. The count goes from 2 to 1 here and to 0 with the next call.
  EXPECT_EQ(two_.Forget(second_holder), 0);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(one_.Forget(first_holder), 0);
  EXPECT_EQ(pool_->ShareCount("Obs-demo"), 0);
  // The pool keeps the object with no share left.
  ASSERT_EQ(two_.GetOrLock(second_holder, "Obs-demo"), 0);
  EXPECT_EQ(second->name, "m");
  EXPECT_TRUE(events.empty());
}

TEST_F(ResourcePoolTest, SharingNothingLetsTheNextClientCreateAndShare) {
  Model *m = nullptr;
  ResourceType<Model> holder(&m);
  ASSERT_EQ(one_.GetOrLock(holder, "Obs-failed"), 1);
  // The creation failed: nothing is shared, which releases the entry.
  ASSERT_EQ(one_.ShareAndUnlock(holder, "Obs-failed"), 0);
  EXPECT_EQ(pool_->ShareCount("Obs-failed"), 0);
  Model *again = nullptr;
  ResourceType<Model> again_holder(&again);
  // The answer is 1 again rather than 4, since handing in a null pointer gave up the check-out
  // without storing an object. A client whose creation fails must still make that call, or the
  // entry stays busy for the others.
  ASSERT_EQ(two_.GetOrLock(again_holder, "Obs-failed"), 1);
  again = new Model("second try");
  EXPECT_EQ(two_.ShareAndUnlock(again_holder, "Obs-failed"), 0);
  EXPECT_EQ(pool_->ShareCount("Obs-failed"), 1);
  Model *got = nullptr;
  ResourceType<Model> got_holder(&got);
  ASSERT_EQ(one_.GetOrLock(got_holder, "Obs-failed"), 0);
  EXPECT_EQ(got, again);
}

TEST_F(ResourcePoolTest, EntryCheckedOutForCreationIsBusyForOthersOnly) {
  Model *m = nullptr;
  ResourceType<Model> holder(&m);
  ASSERT_EQ(one_.GetOrLock(holder, "PKIV-x"), 1);
  Model *other = nullptr;
  ResourceType<Model> other_holder(&other);
  EXPECT_EQ(two_.GetOrLock(other_holder, "PKIV-x"), 4);
  // Sharing is refused as well as getting, so a client cannot fill an entry that another has
  // reserved.
  EXPECT_EQ(two_.ShareAndUnlock(other_holder, "PKIV-x"), 4);
  // The client that holds the entry may take it again.
  EXPECT_EQ(one_.GetOrLock(holder, "PKIV-x"), 1);
  m = new Model("inventory");
  ASSERT_EQ(one_.ShareAndUnlock(holder, "PKIV-x"), 0);
  EXPECT_EQ(two_.GetOrLock(other_holder, "PKIV-x"), 0);
  EXPECT_EQ(other, m);
}

TEST_F(ResourcePoolTest, SharedRefusals) {
  // Lives on the stack, so the pool must neither adopt nor delete it.
  Model stranger("stranger");
  Model *p = &stranger;
  ResourceType<Model> stranger_holder(&p);
  {
    OutputCapture capture;
    EXPECT_EQ(one_.Forget(stranger_holder), 8);
    capture.Stop();
    EXPECT_EQ(capture.err(), "NON-FATAL ERROR: ResourcePool::Return: Can't return nonexistent resource.\n");
    // A refused return leaves the pointer alone, whereas a successful Forget nulls it.
    EXPECT_EQ(p, &stranger);
  }
  Model *m = nullptr;
  ResourceType<Model> holder(&m);
  ASSERT_EQ(one_.GetOrLock(holder, "Mixt-a"), 1);
  m = new Model("a");
  ASSERT_EQ(one_.ShareAndUnlock(holder, "Mixt-a"), 0);
  // A second object for an identifier whose object is still in use is refused.
  Model *intruder = new Model("intruder");
  ResourceType<Model> intruder_holder(&intruder);
  {
    OutputCapture capture;
    // The entry is not checked out, so two_ gets past the busy test. It is the share still held by
    // one_ that blocks the replacement; with a count of 0 the new object would be accepted.
    EXPECT_EQ(two_.ShareAndUnlock(intruder_holder, "Mixt-a"), 8);
    capture.Stop();
    EXPECT_EQ(capture.ErrLines(),
              (std::vector<std::string>{
                  "WARNING: ResourcePool::Register(ReadOnly): Object present when pointer should be null.",
                  "NON-FATAL ERROR: ResourcePool::Register(ReadOnly): Can't overwrite checked-out resource."}));
  }
  EXPECT_EQ(intruder->name, "intruder");
  // A refused object still belongs to the caller, who has to delete it.
  delete intruder;
  // The entry was released by the refusal.
  Model *again = nullptr;
  ResourceType<Model> again_holder(&again);
  EXPECT_EQ(two_.GetOrLock(again_holder, "Mixt-a"), 0);
  EXPECT_EQ(again, m);
}

TEST_F(ResourcePoolTest, ReRegisteringAnUnusedSharedObjectDeletesTheOneReplaced) {
  Model *m = nullptr;
  ResourceType<Model> holder(&m);
  ASSERT_EQ(one_.GetOrLock(holder, "Dist-d"), 1);
  m = new Model("old");
  ASSERT_EQ(one_.ShareAndUnlock(holder, "Dist-d"), 0);
  // Brings the share count to 0, which is what allows the object to be replaced below.
  ASSERT_EQ(one_.Forget(holder), 0);
  m = new Model("new");
  OutputCapture capture;
  EXPECT_EQ(one_.ShareAndUnlock(holder, "Dist-d"), 0);
  capture.Stop();
  EXPECT_EQ(capture.err(),
            "WARNING: ResourcePool::Register(ReadOnly): Object present when pointer should be null.\n");
  EXPECT_EQ(events, (std::vector<std::string>{"delete old"}));
  Model *got = nullptr;
  ResourceType<Model> got_holder(&got);
  ASSERT_EQ(two_.GetOrLock(got_holder, "Dist-d"), 0);
  EXPECT_EQ(got->name, "new");
  // Handing in the new object gave one_ a share and the get by two_ added the second; nothing is
  // carried over from the old object.
  EXPECT_EQ(pool_->ShareCount("Dist-d"), 2);
}

TEST_F(ResourcePoolTest, UniqueObjectIsHeldByOneClientAtATime) {
  Decoder *d = nullptr;
  ResourceType<Decoder> holder(&d);
  ASSERT_EQ(one_.LockThenGet(holder, "SL-1"), 1);
  d = new Decoder("d");
  // Register stores the object but keeps the entry checked out to one_, unlike ShareAndUnlock,
  // which releases it. The creator can therefore go on using the object until ReturnAndUnlock.
  ASSERT_EQ(one_.Register(holder, "SL-1"), 0);
  // The hook runs when a stored object is handed out, not when a new one is registered.
  EXPECT_EQ(d->resets, 0);

  Decoder *other = nullptr;
  ResourceType<Decoder> other_holder(&other);
  EXPECT_EQ(two_.LockThenGet(other_holder, "SL-1"), 4) << "still checked out after Register";
  Decoder *kept = d;
  ASSERT_EQ(one_.ReturnAndUnlock(holder), 0);
  EXPECT_EQ(d, nullptr);

  ASSERT_EQ(two_.LockThenGet(other_holder, "SL-1"), 0);
  EXPECT_EQ(other, kept);
  EXPECT_EQ(other->resets, 1) << "the hand-out hook runs at every hand-out";
  EXPECT_EQ(one_.LockThenGet(holder, "SL-1"), 4);
  ASSERT_EQ(two_.ReturnAndUnlock(other_holder), 0);
  ASSERT_EQ(one_.LockThenGet(holder, "SL-1"), 0);
  // Two successful hand-outs, one to each client, make 2; the attempt answered with 4 in between
  // did not run the hook.
  EXPECT_EQ(d->resets, 2);
  ASSERT_EQ(one_.ReturnAndUnlock(holder), 0);
  EXPECT_TRUE(events.empty());
}

TEST_F(ResourcePoolTest, ReRegisteringAUniqueObjectDeletesTheOneReplaced) {
  Decoder *d = nullptr;
  ResourceType<Decoder> holder(&d);
  ASSERT_EQ(one_.LockThenGet(holder, "GB-1"), 1);
  d = new Decoder("first");
  ASSERT_EQ(one_.Register(holder, "GB-1"), 0);
  d = new Decoder("second");
  OutputCapture capture;
  // one_ still holds the entry, so it may register again. The pool owns the first object by now
  // and deletes it, as d no longer points to it.
  ASSERT_EQ(one_.Register(holder, "GB-1"), 0);
  capture.Stop();
  EXPECT_EQ(capture.err(),
            "WARNING: ResourcePool::Register(RWUnique): Object present when pointer should be null.\n");
  EXPECT_EQ(events, (std::vector<std::string>{"delete first"}));
  ASSERT_EQ(one_.ReturnAndUnlock(holder), 0);
  // The holder is not tied to a client: after the return it serves two_ with the same variable.
  ASSERT_EQ(two_.LockThenGet(holder, "GB-1"), 0);
  EXPECT_EQ(d->name, "second");
  ASSERT_EQ(two_.ReturnAndUnlock(holder), 0);
}

TEST_F(ResourcePoolTest, ReturningAWrongUniqueObjectIsRefused) {
  Decoder stranger("stranger");
  Decoder *p = &stranger;
  ResourceType<Decoder> stranger_holder(&p);
  {
    OutputCapture capture;
    EXPECT_EQ(one_.ReturnAndUnlock(stranger_holder), 8);
    capture.Stop();
    EXPECT_EQ(capture.err(),
              "NON-FATAL ERROR: ResourcePool::ReturnAndUnlock: Can't return nonexistent resource.\n");
  }
  // One object registered under two identifiers, then replaced under the second: its address now
  // names an entry that holds another object.
  Decoder *d = nullptr;
  ResourceType<Decoder> holder(&d);
  ASSERT_EQ(one_.LockThenGet(holder, "u1"), 1);
  d = new Decoder("shared by mistake");
  ASSERT_EQ(one_.Register(holder, "u1"), 0);
  ASSERT_EQ(one_.LockThenGet(holder, "u2"), 1);
  ASSERT_EQ(one_.Register(holder, "u2"), 0);
  // Keeps the address for comparison, to show later that the refused return did not null d.
  Decoder *mistaken = d;
  Decoder *replacement = new Decoder("replacement");
  ResourceType<Decoder> replacement_holder(&replacement);
  {
    OutputCapture capture;
    // The object replaced under u2 is also stored under u1. Deleting it here would leave u1 with a
    // dangling pointer, which teardown would then delete a second time.
    ASSERT_EQ(one_.Register(replacement_holder, "u2"), 0);
  }
  EXPECT_TRUE(events.empty()) << "an object still held under another identifier is not deleted";
  OutputCapture capture;
  EXPECT_EQ(one_.ReturnAndUnlock(holder), 8);
  capture.Stop();
  EXPECT_EQ(capture.err(),
            "NON-FATAL ERROR: ResourcePool::ReturnAndUnlock: Object at different address when returned.\n");
  EXPECT_EQ(d, mistaken) << "a refused return leaves the caller's variable";
  // The entry stays with the client that held it.
  Decoder *other = nullptr;
  ResourceType<Decoder> other_holder(&other);
  EXPECT_EQ(two_.LockThenGet(other_holder, "u2"), 4);
  // The replacement's address does match what u2 holds, so this return succeeds and frees the
  // entry for two_.
  ASSERT_EQ(one_.ReturnAndUnlock(replacement_holder), 0);
  EXPECT_EQ(two_.LockThenGet(other_holder, "u2"), 0);
  EXPECT_EQ(other->name, "replacement");
}

TEST_F(ResourcePoolTest, ScratchObjectsComeBackLastInFirstOut) {
  Scratch *s = nullptr;
  ResourceType<Scratch> holder(&s);
  // Unlike the other two kinds, an empty scratch list reserves nothing: 7 just tells the caller to
  // make its own object, and no unlock is owed.
  EXPECT_EQ(one_.Get(holder, "AvailableHypLBUF"), 7);
  EXPECT_EQ(s, nullptr);
  Scratch *a = new Scratch("a");
  Scratch *b = new Scratch("b");
  s = a;
  ASSERT_EQ(one_.Put(holder, "AvailableHypLBUF"), 0);
  EXPECT_EQ(s, nullptr);
  s = b;
  ASSERT_EQ(two_.Put(holder, "AvailableHypLBUF"), 0);
  // A null object is not stored.
  ASSERT_EQ(two_.Put(holder, "AvailableHypLBUF"), 0);
  // Had the null been stored, it would be on top and come back here instead of b. The list belongs
  // to the pool, so two_ put b in, and a, put in by one_, can go to either client.
  ASSERT_EQ(two_.Get(holder, "AvailableHypLBUF"), 0);
  EXPECT_EQ(s, b);
  EXPECT_EQ(b->resets, 1);
  ASSERT_EQ(one_.Get(holder, "AvailableHypLBUF"), 0);
  EXPECT_EQ(s, a);
  EXPECT_EQ(a->resets, 1);
  EXPECT_EQ(one_.Get(holder, "AvailableHypLBUF"), 7);
  EXPECT_EQ(s, a) << "a miss leaves the variable";
  EXPECT_EQ(one_.Get(holder, "Other"), 7);
  // Get takes the object off the list and gives it to the caller, so the pool's teardown will not
  // delete these two.
  delete a;
  delete b;
}

// A scratch object whose destructor hands a new object back to the pool, as owners of nested
// scratch objects do.
class Nesting : public PooledResource {
 public:
  // The destructor calls into the pool through this pointer, so the object must be deleted before
  // the pool's memory is gone; here the pool does it during its own teardown.
  Nesting(ResourcePool *pool, std::vector<int> *results) : pool_(pool), results_(results) {}
  ~Nesting() override {
    Scratch *inner = new Scratch("inner");
    ResourceType<Scratch> holder(&inner);
    results_->push_back(pool_->Put(holder, "Inner"));
    // Records 1 if Put cleared the variable. Even when it answers 5 the pool has taken the object
    // over, and the caller must not delete it again.
    results_->push_back(inner == nullptr ? 1 : 0);
    Model *model = new Model("late model");
    ResourceType<Model> model_holder(&model);
    results_->push_back(pool_->Register(model_holder, "Late", 1));
    Model *m = nullptr;
    ResourceType<Model> get_holder(&m);
    // Scratch lists go before shared objects, so Obs-a still has its object at this moment. The
    // answer is 5 all the same, since a share handed out now would soon dangle.
    results_->push_back(pool_->GetOrLock(get_holder, "Obs-a", 1));
    // Logged last, so the deletions caused by the calls above come before it in the list.
    events.push_back("delete nesting");
  }

 private:
  ResourcePool *pool_;
  std::vector<int> *results_;
};

TEST_F(ResourcePoolTest, TeardownDeletesEveryObjectOnceInOrder) {
  {
    Scratch *s = new Scratch("s1");
    ResourceType<Scratch> holder(&s);
    ASSERT_EQ(one_.Put(holder, "BacktraceTagChunk"), 0);
    s = new Scratch("s2");
    ASSERT_EQ(one_.Put(holder, "BacktraceTagChunk"), 0);
  }
  std::vector<int> results;
  {
    Nesting *n = new Nesting(pool_, &results);
    ResourceType<Nesting> holder(&n);
    ASSERT_EQ(two_.Put(holder, "PPRScratch"), 0);
  }
  {
    Decoder *d = nullptr;
    ResourceType<Decoder> holder(&d);
    ASSERT_EQ(one_.LockThenGet(holder, "VqDistRes-1"), 1);
    // Never returned, so teardown meets a unique object that is still checked out and has to
    // delete it anyway.
    d = new Decoder("unique");
    ASSERT_EQ(one_.Register(holder, "VqDistRes-1"), 0);
  }
  {
    Model *m = nullptr;
    ResourceType<Model> holder(&m);
    ASSERT_EQ(one_.GetOrLock(holder, "Obs-a"), 1);
    m = new Model("shared in use");
    ASSERT_EQ(one_.ShareAndUnlock(holder, "Obs-a"), 0);
    // Adds a second share through the same variable. Both are still open when the pool is deleted.
    ASSERT_EQ(two_.GetOrLock(holder, "Obs-a"), 0);
  }
  delete pool_;
  // Keeps TearDown from deleting the pool a second time.
  pool_ = nullptr;
  // Scratch lists first (detach hook, then deletion; the order among identifiers is the table's),
  // then unique objects, then shared ones whatever their shares.
  ASSERT_EQ(events.size(), 9u);
  // Seven events come from scratch lists: detach and delete for s1 and s2 make four, and inner,
  // late model and nesting make three. Nesting does not override DetachFromPool, so it logs no
  // detach.
  std::vector<std::string> scratch(events.begin(), events.begin() + 7);
  // Gives an event's index in the scratch part, or 7 if it is absent. Relative positions are
  // compared because either identifier's list may be emptied first.
  auto position = [&](const std::string &e) {
    return std::find(scratch.begin(), scratch.end(), e) - scratch.begin();
  };
  EXPECT_LT(position("detach s2"), position("delete s2"));
  EXPECT_EQ(position("delete s2") + 1, position("detach s1")) << "last in is first out";
  EXPECT_LT(position("detach s1"), position("delete s1"));
  // Inside the teardown the pool answers 5 and deletes what it was handed.
  EXPECT_EQ(position("delete inner") + 1, position("delete late model"));
  EXPECT_EQ(position("delete late model") + 1, position("delete nesting"));
  // In order: Put answered 5, inner was nulled, Register answered 5 and GetOrLock answered 5.
  EXPECT_EQ(results, (std::vector<int>{5, 1, 5, 5}));
  EXPECT_EQ(events[7], "delete unique");
  EXPECT_EQ(events[8], "delete shared in use");
}

TEST(ResourcePoolClientTest, WithoutAPoolEverythingIsRefused) {
  // A null pool is a legal argument. Each call then answers 8 instead of following the pointer.
  ResourcePoolClient client(nullptr);
  Model *m = nullptr;
  Decoder *d = nullptr;
  Scratch *s = nullptr;
  ResourceType<Model> mh(&m);
  ResourceType<Decoder> dh(&d);
  ResourceType<Scratch> sh(&s);
  EXPECT_EQ(client.GetOrLock(mh, "x"), 8);
  EXPECT_EQ(client.ShareAndUnlock(mh, "x"), 8);
  EXPECT_EQ(client.Forget(mh), 8);
  EXPECT_EQ(client.LockThenGet(dh, "x"), 8);
  EXPECT_EQ(client.Register(dh, "x"), 8);
  EXPECT_EQ(client.ReturnAndUnlock(dh), 8);
  EXPECT_EQ(client.Get(sh, "x"), 8);
  EXPECT_EQ(client.Put(sh, "x"), 8);
}

TEST(ResourceTypeTest, HolderOperations) {
  // This test has no fixture to empty the global log, so it starts by clearing what earlier tests
  // left.
  events.clear();
  Model *a = new Model("a");
  Model *b = nullptr;
  ResourceType<Model> ha(&a);
  ResourceType<Model> hb(&b);
  EXPECT_EQ(ha.IsSame(hb), 0);
  // Copies only the pointer. Both variables now name one object, and no share is counted because
  // no pool is involved.
  hb.AssignFrom(ha);
  EXPECT_EQ(b, a);
  EXPECT_EQ(ha.IsSame(hb), 1);
  // The clone comes back as a holder of the kind, without the Model type, and the caller has to
  // delete it.
  ResourceHolder<SharedResource> *clone = ha.Clone();
  EXPECT_EQ(clone->Get(), a);
  clone->Clear();
  EXPECT_EQ(a, nullptr) << "a clone refers to the same variable";
  delete clone;
  EXPECT_TRUE(events.empty()) << "deleting a holder never deletes the object";
  // Destroy, unlike Clear, deletes the object as well as nulling the variable. b still had the
  // address after the clone cleared a.
  hb.Destroy();
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(events, (std::vector<std::string>{"delete a"}));
  // A holder over the kind itself.
  SharedResource *base = nullptr;
  ResourceType<SharedResource> hbase(&base);
  Model m("m");
  hbase.Set(&m);
  EXPECT_EQ(base, &m);
  events.clear();
}

TEST(ResourceTypeDeathTest, CreateWithoutAConstructionIsFatal) {
  Model *m = nullptr;
  ResourceType<Model> holder(&m);
  // The statement runs in a child process, so the exit with code 1 does not end the test program.
  EXPECT_EXIT(holder.Create("file"), ::testing::ExitedWithCode(1), "FATAL ERROR: ResourceType::Create");
}

// uses is deliberately not atomic: the pool's exclusive check-out is its only protection, and a
// lost update would show as a total below 6000.
class Counter : public UniqueResource {
 public:
  void reset_for_reuse() override {}
  int uses = 0;                    // changed only by the client that holds the object
  std::atomic<int> holders{0};     // more than 1 would mean two clients at once
};

// Counts constructions across both threads, so a second creation for the same identifier would be
// noticed.
class Table : public SharedResource {
 public:
  static std::atomic<int> made;
  Table() { made.fetch_add(1); }
};
std::atomic<int> Table::made{0};

TEST(ResourcePoolThreadsTest, TwoThreadsCheckOutTheSameEntries) {
  // The counter is static and would otherwise keep its value if the test were repeated in one
  // process.
  Table::made.store(0);
  ResourcePool pool;
  constexpr int kRounds = 3000;
  std::atomic<int> overlaps{0};
  std::atomic<int> unique_done{0};
  auto work = [&]() {
    ResourcePoolClient client(&pool);
    int done = 0;
    int shared_done = 0;
    // A busy answer of 4 advances neither counter, so the loop simply tries again. Alternating the
    // two kinds in one loop keeps both entries contended.
    while (done < kRounds || shared_done < kRounds) {
      if (done < kRounds) {
        Counter *c = nullptr;
        ResourceType<Counter> holder(&c);
        int r = client.LockThenGet(holder, "counter");
        if (r == 1) {
          c = new Counter;
          ASSERT_EQ(client.Register(holder, "counter"), 0);
          // The creator already holds the entry after Register, so it joins the path of a
          // successful get.
          r = 0;
        }
        if (r == 0) {
          // fetch_add returns the value before the addition; anything but 0 means the other thread
          // holds the object too.
          if (c->holders.fetch_add(1) != 0) overlaps.fetch_add(1);
          c->uses += 1;
          c->holders.fetch_sub(1);
          ASSERT_EQ(client.ReturnAndUnlock(holder), 0);
          ++done;
        } else {
          ASSERT_EQ(r, 4);
        }
      }
      if (shared_done < kRounds) {
        Table *t = nullptr;
        ResourceType<Table> holder(&t);
        int r = client.GetOrLock(holder, "table");
        if (r == 1) {
          t = new Table;
          ASSERT_EQ(client.ShareAndUnlock(holder, "table"), 0);
          r = 0;
        }
        if (r == 0) {
          ASSERT_NE(t, nullptr);
          int f;
          // Forget can answer 4 when the entry is busy. Giving up then would leave a share behind,
          // and the final count would not be 0.
          while ((f = client.Forget(holder)) == 4) {
          }
          ASSERT_EQ(f, 0);
          ++shared_done;
        } else {
          ASSERT_EQ(r, 4);
        }
      }
    }
    unique_done.fetch_add(done);
  };
  std::thread a(work);
  std::thread b(work);
  // The threads use the pool and the counters by reference, so both must finish before the totals
  // are read and those locals go away.
  a.join();
  b.join();
  EXPECT_EQ(overlaps.load(), 0);
  // Still 1 although the share count may drop to 0 many times: the pool keeps an unused shared
  // object, so no later round has to create it.
  EXPECT_EQ(Table::made.load(), 1);
  EXPECT_EQ(pool.ShareCount("table"), 0);
  ResourcePoolClient client(&pool);
  Counter *c = nullptr;
  ResourceType<Counter> holder(&c);
  // No thread competes any more, so a single attempt must succeed; a 4 would mean that a worker
  // left the entry checked out.
  ASSERT_EQ(client.LockThenGet(holder, "counter"), 0);
  EXPECT_EQ(c->uses, 2 * kRounds);
  EXPECT_EQ(unique_done.load(), 2 * kRounds);
  ASSERT_EQ(client.ReturnAndUnlock(holder), 0);
}

}  // namespace
