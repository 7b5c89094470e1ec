// What the journal module compiler and the tests agree on.
//
// At every LumvexDll call the stand-in writes one entry into its journal:
//   "init errstr=E runinfo=R locked=L clear=C"  (start)
//   "free clear=C probe=P engine=G"              (shut down)
// E, R: the numbers published as MLX_LockKeyErrStr and MLX_LockKeyRunInfo (0: none);
// L: 1 when key types -257 and -258 refuse a key with a foreign delete function;
// C: 1 when the host function `clear` is registered; P: 1 when the probe extension
// library's key is in the engine (the library is initialised); G: 1 while the engine
// still holds the editor's keys (FreeLumvex has not been called).
//
// The stand-in publishes UseLumvex (every code answers 0, code 5 answers 1), ComModule,
// ExeModule and DeleteModule, so a host finds a complete module compiler.
#pragma once

// extern "C" const char* openlx_journal(void): the entries so far, each ended by '\n'.
inline constexpr char kJournalExport[] = "openlx_journal";
using JournalFunction = const char* (*)();

inline constexpr char kProbeKey[] = "hostprobe_a";  // the probe library's key (type 300)
inline constexpr int kProbeKeyType = 300;
