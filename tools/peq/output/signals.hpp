// What the terminating signals do: SIGINT, SIGTERM, SIGHUP, SIGPIPE and the
// other catchable ones whose default ends a process (SIGQUIT, SIGUSR1,
// SIGUSR2, SIGALRM, SIGXFSZ, SIGXCPU, SIGVTALRM, SIGPROF) end the tool at
// once with status 128 + the signal, wherever it waits (in open() on a
// FIFO, in a read from a pipe). Unnamed temporary files vanish with the
// process; the handler removes the few named ones registered here and says
// what became of the outputs. A signal inherited as ignored (nohup) stays
// ignored. SIGKILL cannot be caught: where the file system lacks O_TMPFILE
// it leaves the hidden `.NAME.peq-XXXXXX` file of an output in progress.
#pragma once

#include <string>

namespace peq_tool {

// Installs the handlers; called first thing in main.
void install_termination_handlers();

// A named temporary file that the handler removes. Returns a ticket for
// forget_temp_name; the name stays readable by the handler until exit.
int remember_temp_name(const std::string &path);
void forget_temp_name(int ticket);

// Outputs written in place (a device, a FIFO, stdout) that a signal cuts
// short; the handler's message says so while any is open.
void direct_output_opened();
void direct_output_closed();

}  // namespace peq_tool
