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
                  if (end_claim_outside_wait_ms() != -1 || end_claim_taken())
                      return 1;
                  if (end_claim_elsewhere() != EndClaim::main_busy || end_claim_taken())
                      return 2; // outside the display the main thread keeps the end
                  end_claim_main();
                  end_claim_main(); // taken before: it returns
                  if (!end_claim_taken() || end_claim_elsewhere() != EndClaim::main_ending)
                      return 3;
                  // Its own end runs on however long: into the display (its teardown) it is still
                  // the main thread's.
                  end_claim_wait_enter("closing the window");
                  if (end_claim_elsewhere() != EndClaim::main_ending)
                      return 4;
                  int code = -1;
                  if (end_claim_is_done(&code))
                      return 5;
                  end_claim_done(4);
                  if (!end_claim_is_done(&code) || code != 4)
                      return 6;
                  end_claim_wait_leave(); // the main thread's own end: it goes on
                  return 0;
              }),
              0);
    EXPECT_EQ(in_child([] {
                  end_claim_wait_enter("presenting a frame");
                  const char* what = nullptr;
                  const char* on = nullptr;
                  sleep_ms(50);
                  const int64_t waited = end_claim_outside_wait_ms(&what, &on);
                  if (waited < 40 || std::string(what) != "presenting a frame" ||
                      std::string(on) != "a display that does not answer")
                      return 1;
                  // Nested: the inner call's end is not the outer's.
                  end_claim_wait_enter("reading the window's events");
                  end_claim_wait_leave();
                  if (end_claim_outside_wait_ms() < 40)
                      return 2;
                  std::atomic<int> claim{-1};
                  std::thread other([&] { claim = static_cast<int>(end_claim_elsewhere()); });
                  other.join();
                  // A second thread asking after it is not told to make the end again.
                  if (claim != static_cast<int>(EndClaim::taken) || end_claim_elsewhere() != EndClaim::other_ending)
                      return 3;
                  std::thread third([&] { claim = static_cast<int>(end_claim_elsewhere()); });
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
                          while (end_claim_elsewhere() != EndClaim::taken)
                              sleep_ms(1);
                          while (!coming_back)
                              sleep_ms(1);
                          sleep_ms(300); // the main thread's time to come back
                          ::_exit(went_on ? WENT_ON : PARKED);
                      });
                      other.detach();
                      if (back == Back::asks_outside_any_display_call) {
                          std::thread waits_on_the_display([] {
                              end_claim_wait_enter("presenting a frame");
                              for (;;)
                                  ::pause();
                          });
                          waits_on_the_display.detach();
                          while (!end_claim_taken())
                              sleep_ms(1);
                          coming_back = true;
                          end_claim_main();
                      } else {
                          const OutsideWait call("presenting a frame");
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

// A main thread that makes the end from inside a wait it never leaves (a display lost inside one of
// its calls) is seen at work of its own from then on, not in the wait it left behind; a wait it
// enters later counts as before.
TEST(EndClaim, AnEndMadeFromInsideAWaitLeavesTheWaitBehind)
{
    EXPECT_EQ(in_child([] {
                  end_claim_wait_enter("presenting a frame");
                  end_claim_wait_enter("presenting a frame"); // nested, as SDL's calls are
                  end_claim_wait_abandon();                   // not the end's holder yet: nothing
                  if (end_claim_outside_wait_ms() < 0)
                      return 1;
                  end_claim_main();
                  end_claim_wait_abandon();
                  const char* what = nullptr;
                  if (end_claim_outside_wait_ms(&what) != -1)
                      return 2; // still said to wait on the display
                  if (end_claim_elsewhere() != EndClaim::main_ending)
                      return 3;
                  end_claim_wait_enter("closing the window");
                  if (end_claim_outside_wait_ms(&what) < 0 || std::string(what) != "closing the window")
                      return 4;
                  end_claim_wait_leave();
                  if (end_claim_outside_wait_ms() != -1)
                      return 5; // the nesting left behind was not dropped
                  return 0;
              }),
              0);
}

// Once the main thread's end is written and it waits in its teardown, one other thread alone ends
// the process: the main thread coming back from that wait parks, a second thread that asks parks;
// a main thread out of its wait ends the process itself.
TEST(EndClaim, OneThreadAloneEndsTheProcessOnceTheEndIsWritten)
{
    // The other thread ends the process 300 ms after its ask: the main thread must be parked by then.
    EXPECT_EQ(in_child([] {
                  end_claim_main();
                  end_claim_done(0);
                  end_claim_wait_enter("closing the window");
                  std::atomic<bool> asked{false};
                  std::thread other([&] {
                      if (!end_claim_exit_elsewhere())
                          ::_exit(1);
                      asked = true;
                      std::thread([] { end_claim_exit_elsewhere(); ::_exit(2); }).detach(); // parks
                      sleep_ms(300);
                      ::_exit(0);
                  });
                  other.detach();
                  while (!asked)
                      sleep_ms(1);
                  end_claim_wait_leave(); // parks
                  return 3;               // came back to exit as well
              }),
              0);
    EXPECT_EQ(in_child([] {
                  end_claim_main();
                  end_claim_done(0);
                  end_claim_wait_enter("closing the window");
                  end_claim_wait_leave();
                  return end_claim_exit_elsewhere() ? 1 : 0; // the main thread exits itself
              }),
              0);
}
