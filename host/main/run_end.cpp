#include "host/main/run_end.h"

#include <SDL.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <pthread.h>
#include <unistd.h>

#include "host/audio/audio_output.h"
#include "host/audio/wav_capture.h"
#include "host/main/event_pump.h"
#include "persist/replay/feedback_replay.h"
#include "persist/sram/sram.h"
#include "persist/stream/host_stream.h"
#include "platform/display_loss.h"
#include "platform/end_bound.h"
#include "platform/end_claim.h"
#include "platform/end_signals.h"
#include "platform/end_write.h"
#include "platform/file_replace.h"
#include "platform/process.h"
#include "port/video/video_recorder.h"
#include "runtime/evidence/evidence.h"

namespace {

std::atomic<bool> game_begun{false}; // the frame loop was entered
bool no_battery_write = false;       // a benchmark writes no battery RAM
pthread_t main_thread = pthread_self();
int patience_ms = END_SIGNAL_PATIENCE_MS;

// A time as the end's lines say it ("3 s", "0.5 s", "40 ms").
std::string seconds(int64_t ms)
{
    char text[32];
    end_time_text(ms, text, sizeof text);
    return text;
}

// What the first ask that was not a signal's named (a quit, the frame limit, the display's loss),
// for the end's lines when no signal asked first; null until then.
std::atomic<const char*> asked_by{nullptr};

const char* ask_name(EndAsk why)
{
    switch (why) {
    case EndAsk::player_quit:
        return "the player's quit";
    case EndAsk::frame_limit:
        return "the frame limit";
    case EndAsk::script_exit:
        return "the script's exit";
    case EndAsk::display_lost:
        return "the display's loss";
    case EndAsk::end_signal:
    case EndAsk::run_end:
        break;
    }
    return "the run's end";
}

// How long ago the end was asked, as said now: the patience until a second more has passed,
// then whole seconds (a line said late, after a long write, names the time it is said at).
std::string since_asked()
{
    const int64_t at = end_signals_asked_ms();
    const int64_t since = at < 0 ? patience_ms : end_now_ms() - at;
    return seconds(since < patience_ms + 1000 ? patience_ms : since / 1000 * 1000);
}

// A run that could not write its battery RAM at the end fails.
int end_of_run(int code) { return code == 0 && !sram_unsaved_message().empty() ? SRAM_UNSAVED_EXIT_CODE : code; }

// ... and says so last, after what the exit handlers print too (the first handler registered
// runs last), then what became of the campaign's save. Once: the end without the display says it
// itself.
void print_unsaved_battery_ram()
{
    static std::atomic<bool> said{false};
    const std::string unsaved = sram_unsaved_message();
    if (unsaved.empty() || said.exchange(true))
        return;
    std::fputs(unsaved.c_str(), stderr);
    std::fputs(sram_kept_message().c_str(), stderr);
}

// The WAV capture stopped and every capture stream's last bytes written, a failure said.
void end_captures()
{
    wav_capture_stop();
    if (std::string failures; !host_stream_flush_all(&failures))
        std::fprintf(stderr, "[capture] final write failed (%s)\n", failures.c_str());
}

// What the run keeps, in this order and with no call into the display. Only the thread that holds
// the claim runs it.
void write_what_the_run_keeps()
{
    audio_silence(); // no call into the device: one that does not answer holds nothing here
    end_bound_step("writing the battery RAM");
    if (no_battery_write)
        sram_writer_destroy();
    else
        sram_shutdown(true);
    end_bound_step("writing the captures' last bytes");
    end_captures();
    end_bound_step("closing the replay report");
    replay_end();
    end_bound_step("writing the evidence");
    evidence_final_flush();
    end_bound_step("sweeping stale temporaries");
    file_replace_sweep_now(); // each folder the end wrote into, listed once
    end_bound_step("");
}

// The one shape of the end, for every taker once it holds the claim: its line first (`say`, whether
// the game had begun), so that the reason stays in the log whatever cuts the end later; then the
// writes; then the exit code, asked after them, with the battery RAM's failure kept, and known to
// every thread from then on.
int write_the_end(void (*say)(bool begun), const std::function<int()>& code)
{
    file_replace_put_off_sweeps(); // what the end replaces is swept once, at its last step
    if (say) {
        say(game_begun);
        std::fflush(stderr);
    }
    write_what_the_run_keeps();
    const int ended = end_of_run(code());
    end_claim_done(ended);
    return ended;
}

// The process ends without its exit handlers and destructors: through SDL and the GL driver they
// would reach the display that went away or does not answer. What those handlers keep is done here.
[[noreturn]] void exit_without_display(int code)
{
    end_bound_step("closing the recording");
    video_rec_stop(); // in the handlers' order: the battery RAM's lines stay last
    print_unsaved_battery_ram();
    std::fflush(nullptr);
    ::_exit(code);
}

// The end this thread took (not the main one): written, then the process ended with `code`.
[[noreturn]] void finish_run(void (*say)(bool begun), int code)
{
    exit_without_display(write_the_end(say, [code] { return code; }));
}

// Once the main thread's end is written, the process ends with its code.
void exit_if_done()
{
    if (int code = 0; end_claim_is_done(&code))
        exit_without_display(code);
}

// The run's line when the display went away.
void print_display_lost(bool begun)
{
    const std::string name = display_loss_name();
    std::fprintf(stderr,
                 begun ? "[window] the connection to the display%s%s was lost (its X server ended or the "
                         "connection dropped): the game ends as on SIGTERM\n"
                       : "[window] the connection to the display%s%s was lost before the game began (its X "
                         "server ended or the connection dropped): the game could not start\n",
                 name.empty() ? "" : " ", name.c_str());
}

// The display went away (see platform/display_loss.h): on the thread that met it, or on the main
// thread at its next event poll. It never returns into Xlib. Another thread makes the end only
// while the main thread is in an outside wait; else the main thread meets the loss at its next poll.
[[noreturn]] void end_after_display_loss()
{
    const int code = game_begun ? 0 : 1;
    run_end_ask(EndAsk::display_lost);
    if (pthread_equal(pthread_self(), main_thread)) {
        end_claim_main();
        // The loss is met inside a call to the display that never returns: the main thread makes
        // the end, and waits on nothing outside from here on.
        end_claim_wait_abandon();
        exit_if_done(); // lost in SDL's teardown, after the end (before it no call reaches the display)
        finish_run(print_display_lost, code);
    }
    for (;;) {
        const EndClaim claim = end_claim_elsewhere();
        if (claim == EndClaim::taken)
            finish_run(print_display_lost, code);
        if (claim == EndClaim::main_ending && end_claim_is_done(nullptr) && end_claim_exit_elsewhere())
            exit_if_done();
        if (claim == EndClaim::other_ending)
            end_claim_wait_for_end();
        const timespec step{0, 10 * 1000 * 1000};
        ::nanosleep(&step, nullptr);
    }
}

// An end signal in play, on the signals' watch thread.
void ask_by_signal() { run_end_ask(EndAsk::end_signal); }

// What asked for the end, as its lines name it: the signal, else the main thread's own ask.
const char* end_signal_name(int sig)
{
    switch (sig) {
    case 0:
        if (const char* by = asked_by.load())
            return by;
        return ask_name(EndAsk::run_end);
    case SIGINT:
        return "SIGINT";
    case SIGHUP:
        return "SIGHUP";
    case SIGQUIT:
        return "SIGQUIT";
    default:
        return "SIGTERM";
    }
}

// What the main thread waited for, and on, when the watch thread took the end.
const char* waited_for = "";
const char* waited_on = END_CLAIM_ON_DISPLAY;

void print_ended_without_main(bool)
{
    std::fprintf(stderr,
                 "[session] the game did not reach its end within %s of %s (it waits on %s, %s): it writes what "
                 "it keeps and ends without the display\n",
                 since_asked().c_str(), end_signal_name(end_signal_received()), waited_on, waited_for);
}

void print_closed_without_main()
{
    if (std::string(waited_on) == END_CLAIM_ON_DISPLAY)
        std::fprintf(stderr,
                     "[session] the game's end was written; the display did not answer within %s of %s (%s): it "
                     "ends without the display\n",
                     since_asked().c_str(), end_signal_name(end_signal_received()), waited_for);
    else
        std::fprintf(stderr,
                     "[session] the game's end was written; within %s of %s it still waits on %s (%s): it ends "
                     "without waiting further\n",
                     since_asked().c_str(), end_signal_name(end_signal_received()), waited_on, waited_for);
}

// The patience passed with the main thread at work of its own: it is let finish, and said once;
// once the end is written and only ffmpeg is finishing the video, that is said once too.
void print_still_at_work()
{
    static bool said_at_work = false, said_finishing = false;
    if (end_claim_is_done(nullptr)) {
        // The end is written: what is left is the process's exit, and only ffmpeg's video is worth a
        // line (the game is at no work of its own).
        if (!said_finishing && video_rec_finishing()) {
            said_finishing = true;
            std::fprintf(stderr,
                         "[session] the game's end was written; within %s of %s it waits for ffmpeg to finish the "
                         "video, and ends once that is done (ffmpeg is ended after %s)\n",
                         since_asked().c_str(), end_signal_name(end_signal_received()),
                         seconds(end_bound_ms()).c_str());
        }
        return;
    }
    if (said_at_work)
        return;
    said_at_work = true;
    if (end_write_in_flight() > 0)
        std::fprintf(stderr,
                     "[session] the game has not reached its end within %s of %s: it is writing what it keeps, and "
                     "ends in order once that is written\n",
                     since_asked().c_str(), end_signal_name(end_signal_received()));
    else
        std::fprintf(stderr,
                     "[session] the game has not reached its end within %s of %s: it is at work of its own, and "
                     "ends in order once that is done\n",
                     since_asked().c_str(), end_signal_name(end_signal_received()));
}

// The main thread was in an outside wait for the patience after the end was asked (an end signal,
// or the main thread's own quit before its end was written). The end this thread
// takes is bounded outside the run's writes (platform/end_bound.h): should it wait on a lock the
// main thread holds, SIGALRM ends the process; its writes run to their finish however long they
// take, as an end the main thread took does. Once that end is written, a main thread still waiting
// on the display (its teardown) is not waited for.
void end_after_signal()
{
    const char* what = "";
    const char* on = END_CLAIM_ON_DISPLAY;
    if (end_claim_outside_wait_ms(&what, &on) < 0)
        return;
    waited_for = what;
    waited_on = on;
    switch (end_claim_elsewhere()) {
    case EndClaim::taken:
        end_bound_prepare();
        end_bound_arm(end_bound_ms());
        finish_run(print_ended_without_main, 0);
    case EndClaim::main_ending:
        // Once its end is written, the main thread still in its teardown's wait is not waited for:
        // this thread alone ends the process (the main thread parks should it come back).
        if (end_claim_is_done(nullptr) && end_claim_exit_elsewhere()) {
            print_closed_without_main();
            exit_if_done();
        }
        return;
    case EndClaim::main_busy:
        return;
    case EndClaim::other_ending:
        end_claim_wait_for_end();
    }
}

// A test's shorter wait: a whole number of milliseconds from 1 to `most`.
bool test_ms(const char* name, int most, int* ms, std::string* said)
{
    const char* text = std::getenv(name);
    if (!text || !*text)
        return true;
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // Digits alone: strtol would take a blank or a sign before them.
    if (text[0] < '0' || text[0] > '9' || errno != 0 || *end != '\0' || value < 1 || value > most) {
        *said = std::string(name) + "=\"" + text + "\" is not taken: it takes a whole number of milliseconds from 1 "
                "to " + std::to_string(most);
        return false;
    }
    *ms = static_cast<int>(value);
    if (!said->empty())
        *said += "; ";
    *said += std::string(name) + "=" + text;
    return true;
}

} // namespace

bool run_end_times_from_environment(std::string* said)
{
    said->clear();
    int patience = END_SIGNAL_PATIENCE_MS, bound = static_cast<int>(END_BOUND_MS);
    if (!test_ms("KORV_TEST_END_PATIENCE_MS", END_SIGNAL_PATIENCE_MS, &patience, said) ||
        !test_ms("KORV_TEST_END_BOUND_MS", static_cast<int>(END_BOUND_MS), &bound, said))
        return false;
    if (said->empty())
        return true;
    patience_ms = patience;
    end_bound_set_ms(static_cast<unsigned>(bound));
    *said += ": the end waits " + seconds(patience) + " for a main thread in an outside wait and bounds an end "
             "made without it at " + seconds(bound) + " (a test's setting)";
    return true;
}

void run_end_start()
{
    main_thread = pthread_self();
    // A frame's write that ffmpeg takes nothing of for the bound cuts the recording: a player's
    // quit is never held behind it.
    video_rec_set_limits({static_cast<int>(end_bound_ms()), static_cast<int>(end_bound_ms())});
    std::atexit(print_unsaved_battery_ram);
    // The end's lines go through the write layer: a slow disk under them is no hang.
    end_write_take_stderr();
    // SIGTERM, SIGINT, SIGHUP, SIGQUIT: at once before the game, in order once it began.
    // A dialog the start waits on (the ROM file's) goes with a signal that ends it at once.
    end_signals_watch(ask_by_signal, end_after_signal, patience_ms, print_still_at_work,
                      [] { platform_capture_child_kill(SIGTERM); });
}

void run_end_ask(EndAsk why)
{
    video_rec_end_asked();
    // The main thread's own end silences the sound at once, as the window goes (no call into the
    // device); a signal's or a loss's is silenced by the end's writes, the game heard up to them.
    if (why != EndAsk::end_signal && why != EndAsk::display_lost)
        audio_silence();
    if (why == EndAsk::end_signal) {
        // The frame loop ends as on the window's close, unless the end began (SDL may be going
        // down by then).
        if (end_claim_taken())
            return;
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
        return;
    }
    // The first ask names the end; a signal that asked first names it by itself.
    const char* none = nullptr;
    asked_by.compare_exchange_strong(none, ask_name(why));
    end_signals_ask_end();
}

void run_end_teardown(const std::function<void()>& close_window)
{
    {
        const OutsideWait sound("closing the sound device", "a sound device that does not answer");
        audio_close();
    }
    const OutsideWait closing("closing the window");
    close_window();
}

void run_end_watch_display(bool benchmark)
{
    no_battery_write = benchmark;
    pump_watch_display(end_after_display_loss);
}

void run_end_game_begun()
{
    game_begun = true;
    end_signals_game_begun();
}

int run_end_on_main(const std::function<int()>& code)
{
    end_claim_main();
    return write_the_end(nullptr, code);
}
