// Many requests on several clients at once, each client driven by its own thread, with aborts
// from other threads at random moments and shutdowns in the middle of requests: every accepted
// request ends with exactly one final event holding an answer it may have, and nothing races
// (this test is meant for the thread and address sanitizers).

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "audio/endpointer_signals.h"
#include "client/requests/requests.h"
#include "support/capture.h"
#include "support/client_fixture.h"

using mivra_test::ClientHandle;
using mivra_test::EventLog;
using mivra_test::FakeRecognizer;

namespace {

// Handles choose their loopback directory through the process environment when they open.
std::mutex g_open_mutex;

// Each thread fills a tally of its own, so the counters need no lock and are added up after the
// join. Faults are kept as text because the output is captured while the threads run.
struct Tally {
  int accepted = 0, refused = 0, aborted = 0, timed_out = 0, terminated = 0;
  std::vector<std::string> faults;
};

class Client {
 public:
  Client() { Open(); }
  ~Client() {
    std::lock_guard<std::mutex> lock(g_open_mutex);
    handle_.reset();
  }
  void Open() {
    std::lock_guard<std::mutex> lock(g_open_mutex);
    // The old handle goes first: its shutdown may still fire an event into the log that the next
    // line replaces.
    handle_.reset();
    log_ = std::make_unique<EventLog>();
    handle_ = std::make_unique<ClientHandle>(8000);
    handle_->UseFake(&fake_);
    // Only the final events are logged: 4 ends a recognition and 6 a recording.
    log_->Register(handle_->get(), {4, 6});
    file_ = handle_->dir().File("utt.wav");
    mivra_test::WriteWav(file_, std::vector<int16_t>(2400, 100), 8000);
    mivra_test::WriteWav(handle_->dir().File("burst.wav"), ep_test::Burst(8000), 8000);
  }
  void Terminate() {
    std::lock_guard<std::mutex> lock(g_open_mutex);
    handle_->Terminate();
  }

  void Run(int rounds, uint32_t seed, Tally *tally) {
    std::mt19937 random(seed);
    for (int round = 0; round < rounds; ++round) {
      // All choices of a round are drawn before the request starts, so the seed alone fixes the
      // sequence of requests while their timing still varies. A third are aborted after 0 to 100
      // ms, and about one in forty is cut off by a shutdown.
      int kind = static_cast<int>(random() % 3);
      bool abort = random() % 3 == 0;
      bool terminate = random() % 40 == 0;
      int delay_ms = static_cast<int>(random() % 101);
      RecClient *h = handle_->get();
      // Counted before the request starts, since its final event may arrive before the call has
      // even returned.
      int before = log_->CountOf(4) + log_->CountOf(6);
      int status;
      switch (kind) {
        case 0: status = RCRecognizeFile(h, nullptr, file_.c_str(), 0); break;
        case 1:
          // Five seconds of silence against a time-out of 0.3 s: unless an abort or shutdown comes
          // first, the request must time out.
          handle_->Input("-pause:5000\n");
          status = RCRecognize(h, nullptr, 0.3f);
          break;
        default:
          handle_->Input("burst.wav\n");
          status = RCRecord(h, handle_->dir().File("rec.wav").c_str());
          break;
      }
      if (status != VOXIRA_OK) {
        tally->faults.push_back("kind " + std::to_string(kind) + " refused with " + std::to_string(status) +
                                " in round " + std::to_string(round));
        ++tally->refused;
        continue;
      }
      ++tally->accepted;
      std::thread aborter;
      if (abort)
        aborter = std::thread([h, delay_ms] {
          std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
          RCAbort(h);
        });
      if (terminate) {
        // The aborter uses the raw handle pointer, so it has to finish before the handle is shut
        // down.
        if (aborter.joinable()) aborter.join();
        Terminate();
        ++tally->terminated;
      } else {
        if (!WaitFinal(before + 1)) tally->faults.push_back("no final event in round " + std::to_string(round));
        // An abort may come after the final event. Joining here keeps it from hitting the request
        // of the next round.
        if (aborter.joinable()) aborter.join();
        // The final event comes from a worker that is still running, and a new request could be
        // refused until that worker is done.
        WaitIdle(h);
      }
      // This must come before Open, which starts an empty log and would lose the events of this
      // round.
      Check(kind, before, tally);
      if (terminate) Open();
    }
  }

 private:
  // Returns as soon as the count is reached, so a surplus event is left for Check to find; false
  // means 30 seconds passed without it.
  bool WaitFinal(int count) {
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (log_->CountOf(4) + log_->CountOf(6) < count) {
      if (std::chrono::steady_clock::now() > limit) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  static void WaitIdle(RecClient *client) {
    std::unique_lock<std::mutex> lock(client->workers_mutex);
    client->workers_done.wait_for(lock, std::chrono::seconds(30), [&] { return client->workers_running == 0; });
  }
  void Check(int kind, int before, Tally *tally) {
    std::vector<EventLog::Event> events = log_->Events();
    std::vector<EventLog::Event> finals;
    for (const EventLog::Event &e : events)
      if (e.event == 4 || e.event == 6) finals.push_back(e);
    // Past this test finals holds at least one event, and the last one belongs to this round.
    if (static_cast<int>(finals.size()) != before + 1) {
      tally->faults.push_back("kind " + std::to_string(kind) + ": " + std::to_string(finals.size() - before) +
                              " final events");
      return;
    }
    const EventLog::Event &e = finals.back();
    static const std::set<std::string> kFile = {"one two", "<aborted>"};
    static const std::set<std::string> kTimeout = {"<timeout>", "<aborted>"};
    // A recording must report 0 even when it was aborted. A recognition may answer with its
    // regular result or, if cut short, with "<aborted>"; a file never times out.
    bool good = kind == 2 ? e.event == 6 && e.value == 0
                          : e.event == 4 && (kind == 0 ? kFile : kTimeout).count(e.answer) == 1;
    if (!good) tally->faults.push_back("kind " + std::to_string(kind) + ": event " + std::to_string(e.event) + " '" +
                                       e.answer + "'");
    if (e.answer == "<aborted>") ++tally->aborted;
    if (e.answer == "<timeout>") ++tally->timed_out;
  }

  FakeRecognizer::Shared fake_;
  std::unique_ptr<EventLog> log_;
  std::unique_ptr<ClientHandle> handle_;
  std::string file_;
};

TEST(ClientConcurrency, ThousandRequestsOverFourClientsEndOnceEach) {
  constexpr int kClients = 4;
  constexpr int kRounds = 250;
  mivra_test::OutputCapture capture;  // the requests print a great deal
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < kClients; ++i) clients.push_back(std::make_unique<Client>());
  std::vector<Tally> tallies(kClients);
  auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (int i = 0; i < kClients; ++i)
    threads.emplace_back([&, i] { clients[i]->Run(kRounds, 1000u + static_cast<uint32_t>(i), &tallies[i]); });
  for (std::thread &t : threads) t.join();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  clients.clear();
  // The capture ends before the faults are reported, or their messages would be swallowed with the
  // rest of the output.
  capture.Stop();
  Tally total;
  for (const Tally &t : tallies) {
    total.accepted += t.accepted;
    total.refused += t.refused;
    total.aborted += t.aborted;
    total.timed_out += t.timed_out;
    total.terminated += t.terminated;
    for (const std::string &f : t.faults) ADD_FAILURE() << f;
  }
  // Each round adds to exactly one of the two, so the sum is 4 * 250 = 1000.
  EXPECT_EQ(total.accepted + total.refused, kClients * kRounds);
  EXPECT_EQ(total.refused, 0);
  // These three show that the random choices really produced aborts, time-outs and shutdowns;
  // without them the run would prove little.
  EXPECT_GT(total.aborted, 0);
  EXPECT_GT(total.timed_out, 0);
  EXPECT_GT(total.terminated, 0);
  std::printf("%d requests (%d aborted, %d timed out, %d terminated) in %.1f s\n", total.accepted, total.aborted,
              total.timed_out, total.terminated, seconds);
}

}  // namespace
