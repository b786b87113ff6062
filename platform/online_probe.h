#pragma once
// Whether the computer is online: a non-loopback network interface is up and has an
// address. QUILLBANK_ONLINE=1 or 0 in the environment overrides the answer (for tests and
// unusual networks).

namespace qb {

// Whether the probe can answer on this machine at all.
bool IsProbeAvailable();

// True when the computer counts as online.
bool IsConnected();

}  // namespace qb
