#include "crash_watch.h"

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>

static const char *volatile watched_case;
static volatile long watched_frame;

static const char *signal_name(int sig) {
    switch (sig) {
        case SIGSEGV:
            return "SIGSEGV, an access outside memory it may use";
        case SIGABRT:
            return "SIGABRT";
        case SIGFPE:
            return "SIGFPE, an arithmetic trap";
        case SIGILL:
            return "SIGILL, an instruction this processor lacks";
        default:
            return "a signal";
    }
}

/* Not async-signal-safe in general, but the process ends here anyway. */
static void on_crash(int sig) {
    if (watched_case != NULL)
        fprintf(stdout, "FAIL %s: the library crashed in frame %ld (%s)\n", watched_case,
                watched_frame, signal_name(sig));
    else
        fprintf(stdout, "FAIL: the runner crashed outside a case (%s)\n", signal_name(sig));
    fflush(stdout);
    _Exit(1);
}

void crash_watch_install(void) {
    signal(SIGSEGV, on_crash);
    signal(SIGABRT, on_crash);
    signal(SIGFPE, on_crash);
    signal(SIGILL, on_crash);
}

void crash_watch_case(const char *name) {
    watched_case = name;
    watched_frame = 0;
}

void crash_watch_frame(long frame) {
    watched_frame = frame;
}
