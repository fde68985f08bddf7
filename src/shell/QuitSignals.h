#pragma once

namespace corvane {

// Turns SIGTERM, SIGINT and SIGHUP into a normal end of the event loop, so
// that the program ends the way it does on its own: after every engine has
// finished. Needs the application object; call once at start-up.
void QuitOnTerminationSignals();

} // namespace corvane
