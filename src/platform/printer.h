// The printer device: each print job is one run of the system's spooler client,
// `lp -s -o raw`, started without a shell and fed the job's bytes untranslated on its stdin.
#pragma once
#include <cstddef>

namespace pc {

// 1 when the spooler client can be started (found on PATH and executable), else 0.
int prn_ready();

// One job: prn_open starts the client, prn_write feeds it, prn_close hands the job over and
// waits for the client. The first failure of a job (the client cannot be started, the pipe
// breaks, the client fails or outlives the time limit) goes once to the critical-error
// handler as a device error; later calls of the same job then fail quietly.
// Each returns 1 while the job is sound, 0 once it has failed.
int prn_open();
int prn_write(const void *buf, std::size_t n);
int prn_close();

// How long one job may take from prn_open to the client's end, in milliseconds; the client
// is then ended and the job fails. Tests lower it.
extern int prn_time_limit_ms;

}  // namespace pc
