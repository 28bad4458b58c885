// The printer device: each print job is one run of the system's spooler client, started
// without a shell. The job is written as ESC/P bytes; a raw queue (or a destination that
// nothing describes) gets them untranslated through `lp -s -o raw`, every other destination
// a PDF drawn from them, handed whole to `lp -s -d DEST`.
#pragma once
#include <cstddef>

namespace pc {

// 1 when the spooler client can be started (found on PATH and executable), else 0.
int prn_ready();

// One job: prn_open asks what the destination is and starts the client or the PDF,
// prn_write feeds it, prn_close hands the job over and waits for the client. The first
// failure of a job (the client cannot be started, the pipe breaks, the PDF cannot be made,
// the client fails or outlives the time limit) goes once to the critical-error
// handler as a device error; later calls of the same job then fail quietly.
// Each returns 1 while the job is sound, 0 once it has failed.
int prn_open();
int prn_write(const void *buf, std::size_t n);
int prn_close();

// How long one job may take from prn_open to the client's end (the scheduler's answers and
// drawing the PDF included), in milliseconds; the client
// is then ended and the job fails. Tests lower it.
extern int prn_time_limit_ms;

}  // namespace pc
