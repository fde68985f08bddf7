#pragma once

namespace corvane {

// Turns SIGTERM, SIGINT and SIGHUP into a normal end of every event loop, the
// modal ones included, so that the program ends the way it does on its own:
// after every engine has finished, a container never left half written nor a
// folder half erased. Needs the application object; call once at start-up.
void QuitOnTerminationSignals();

// A termination signal has come: the program is ending, and an event loop
// started now would not stop for it.
[[nodiscard]] bool TerminationRequested();

} // namespace corvane
