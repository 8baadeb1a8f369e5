#include "platform/end_claim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

#include "platform/forked_child_test_support.h"

namespace {

// Runs `body` in a forked child (the claim is the process's own): its exit code, or -signal.
template <typename Body>
int in_child(Body body, int* took_ms = nullptr)
{
    const auto from = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(30);
        ::_exit(body());
    }
    int took = 0;
    const int end = forked_child_end(pid, from, &took);
    if (took_ms)
        *took_ms = took;
    return end;
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

} // namespace

// Another thread takes the end only while the main thread is inside a call into the display; a
// main thread at work of its own keeps it, and one that took it keeps it to the end's finish.
TEST(EndClaim, AnotherThreadTakesTheEndOnlyWhileTheMainThreadWaitsOnTheDisplay)
{
    EXPECT_EQ(in_child([] {
                  if (end_claim_display_wait_ms() != -1 || end_claim_taken())
                      return 1;
                  if (end_claim_elsewhere(0) != EndClaim::main_busy || end_claim_taken())
                      return 2; // outside the display the main thread keeps the end
                  end_claim_main();
                  end_claim_main(); // taken before: it returns
                  if (!end_claim_taken() || end_claim_elsewhere(0) != EndClaim::main_ending)
                      return 3;
                  // Its own end runs on however long: into the display (its teardown) it is still
                  // the main thread's.
                  end_claim_display_enter("closing the window");
                  if (end_claim_elsewhere(0) != EndClaim::main_ending)
                      return 4;
                  int code = -1;
                  if (end_claim_is_done(&code))
                      return 5;
                  end_claim_done(4);
                  if (!end_claim_is_done(&code) || code != 4)
                      return 6;
                  end_claim_display_leave(); // the main thread's own end: it goes on
                  return 0;
              }),
              0);
    EXPECT_EQ(in_child([] {
                  end_claim_display_enter("presenting a frame");
                  const char* what = nullptr;
                  const char* on = nullptr;
                  sleep_ms(50);
                  const int64_t waited = end_claim_display_wait_ms(&what, &on);
                  if (waited < 40 || std::string(what) != "presenting a frame" ||
                      std::string(on) != "a display that does not answer")
                      return 1;
                  // Nested: the inner call's end is not the outer's.
                  end_claim_display_enter("reading the window's events");
                  end_claim_display_leave();
                  if (end_claim_display_wait_ms() < 40)
                      return 2;
                  std::atomic<int> claim{-1};
                  std::thread other([&] { claim = static_cast<int>(end_claim_elsewhere(0)); });
                  other.join();
                  // A second thread asking after it is not told to make the end again.
                  if (claim != static_cast<int>(EndClaim::taken) || end_claim_elsewhere(0) != EndClaim::other_ending)
                      return 3;
                  std::thread third([&] { claim = static_cast<int>(end_claim_elsewhere(0)); });
                  third.join();
                  if (claim != static_cast<int>(EndClaim::other_ending))
                      return 4;
                  return 0;
              }),
              0);
}

// A main thread that comes back from the display after another thread took the end parks there
// for good, and so does one that asks for the end then, inside its call into the display or in
// none (another thread holds the call): it touches nothing that end writes.
TEST(EndClaim, TheMainThreadComingBackAfterTheEndWasTakenElsewhereParks)
{
    constexpr int PARKED = 20, WENT_ON = 21;
    enum class Back { leaves_the_display, asks_inside_the_display, asks_outside_any_display_call };
    const struct {
        const char* name;
        Back back;
    } cases[] = {
        {"the main thread leaves the display", Back::leaves_the_display},
        {"the main thread asks for the end inside the display", Back::asks_inside_the_display},
        {"the main thread asks for the end outside any call into the display",
         Back::asks_outside_any_display_call},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        static std::atomic<bool> coming_back{false}, went_on{false};
        EXPECT_EQ(in_child([back = c.back] {
                      std::thread other([] {
                          while (end_claim_elsewhere(0) != EndClaim::taken)
                              sleep_ms(1);
                          while (!coming_back)
                              sleep_ms(1);
                          sleep_ms(300); // the main thread's time to come back
                          ::_exit(went_on ? WENT_ON : PARKED);
                      });
                      other.detach();
                      if (back == Back::asks_outside_any_display_call) {
                          std::thread waits_on_the_display([] {
                              end_claim_display_enter("presenting a frame");
                              for (;;)
                                  ::pause();
                          });
                          waits_on_the_display.detach();
                          while (!end_claim_taken())
                              sleep_ms(1);
                          coming_back = true;
                          end_claim_main();
                      } else {
                          const DisplayCall call("presenting a frame");
                          while (!end_claim_taken())
                              sleep_ms(1);
                          coming_back = true;
                          if (back == Back::asks_inside_the_display)
                              end_claim_main();
                      }
                      went_on = true;
                      for (;;)
                          ::pause();
                      return 0;
                  }),
                  PARKED);
    }
}

// The end another thread takes is bounded outside its writes: waiting on a lock the main thread
// holds, it ends by SIGALRM once it spent the bound there, with a line naming where it was; time in
// a write (its own, or one it waits for on another thread) never counts, however long it takes.
TEST(EndClaim, TheEndTakenElsewhereIsBoundedOutsideItsWrites)
{
    enum class End { lock, own_write, writer_thread, lock_between_writes };
    struct Case {
        const char* name;
        End end;
        int expected; // exit code, or -signal
    };
    const Case cases[] = {
        {"waiting on a lock the main thread holds", End::lock, -SIGALRM},
        {"a write of 2.5 s on the end's thread", End::own_write, 0},
        {"waiting 2.5 s for another thread's write", End::writer_thread, 0},
        {"0.6 s outside, a write of 1 s, then 0.6 s outside", End::lock_between_writes, -SIGALRM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char log[] = "/tmp/end_claim_bound_XXXXXX";
        const int fd = ::mkstemp(log);
        ASSERT_GE(fd, 0);
        int took_ms = 0;
        const End end = c.end;
        EXPECT_EQ(in_child(
                      [fd, end] {
                          ::dup2(fd, STDERR_FILENO);
                          static std::mutex held;
                          held.lock();
                          std::thread other([end] {
                              while (end_claim_elsewhere(1) != EndClaim::taken)
                                  sleep_ms(1);
                              if (end == End::own_write) {
                                  end_claim_step("writing the battery RAM");
                                  const EndWrite writing;
                                  sleep_ms(2500);
                              } else if (end == End::writer_thread) {
                                  std::thread writer([] {
                                      const EndWrite writing;
                                      sleep_ms(2500);
                                  });
                                  writer.join();
                              } else if (end == End::lock_between_writes) {
                                  end_claim_step("closing the replay report");
                                  sleep_ms(600);
                                  {
                                      const EndWrite writing;
                                      sleep_ms(1000);
                                  }
                                  sleep_ms(600);
                              }
                              if (end == End::own_write || end == End::writer_thread)
                                  ::_exit(0);
                              end_claim_step("closing the replay report");
                              const std::lock_guard<std::mutex> never(held);
                              ::_exit(0);
                          });
                          other.detach();
                          end_claim_display_enter("presenting a frame");
                          for (;;)
                              ::pause();
                          return 0;
                      },
                      &took_ms),
                  c.expected);
        std::string said(4096, '\0');
        said.resize(static_cast<size_t>(std::max<ssize_t>(0, ::pread(fd, said.data(), said.size(), 0))));
        ::close(fd);
        ::unlink(log);
        if (c.expected == -SIGALRM) {
            EXPECT_NE(said.find("[session] the game's end spent 1 s outside its writes while closing the replay report"),
                      std::string::npos)
                << said;
            EXPECT_GE(took_ms, c.end == End::lock ? 900 : 1900);
            EXPECT_LE(took_ms, 10000);
        } else {
            EXPECT_EQ(said, "");
            EXPECT_GE(took_ms, 2500);
        }
    }
}
